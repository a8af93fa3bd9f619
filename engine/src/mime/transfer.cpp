#include "mime.h"

#include <array>
#include <cstdint>

#include "ascii.h"
#include "base64.h"

namespace brevane {
namespace {

// The standard alphabet and the URL-safe one (RFC 4648 section 5) read alike.
constexpr auto kBase64 = [] {
    auto table = kBase64Values;
    table['-'] = 62;
    table['_'] = 63;
    return table;
}();

}  // namespace

std::string decode_base64(std::string_view encoded) {
    std::string out;
    // Every four alphabet bytes give at most three output bytes.
    out.resize_and_overwrite(encoded.size() / 4 * 3 + 3, [&](char* buffer, std::size_t) {
        auto* out_byte = reinterpret_cast<std::uint8_t*>(buffer);
        const auto* in = reinterpret_cast<const std::uint8_t*>(encoded.data());
        const auto* const end = in + encoded.size();
        std::uint32_t bits = 0;
        int waiting = 0;
        while (in < end) {
            // Fast path: four alphabet bytes on a byte boundary make three bytes at once.
            if (waiting == 0 && end - in >= 4) {
                const int a = kBase64[in[0]], b = kBase64[in[1]], c = kBase64[in[2]], d = kBase64[in[3]];
                if ((a | b | c | d) >= 0) {
                    const auto value = static_cast<std::uint32_t>(a << 18 | b << 12 | c << 6 | d);
                    out_byte[0] = static_cast<std::uint8_t>(value >> 16);
                    out_byte[1] = static_cast<std::uint8_t>(value >> 8);
                    out_byte[2] = static_cast<std::uint8_t>(value);
                    out_byte += 3;
                    in += 4;
                    continue;
                }
            }
            const std::int8_t value = kBase64[*in++];
            if (value == kNotBase64) continue;
            bits = (bits << 6 | static_cast<std::uint32_t>(value)) & 0xFFFFFF;
            waiting += 6;
            if (waiting >= 8) {
                waiting -= 8;
                *out_byte++ = static_cast<std::uint8_t>(bits >> waiting);
            }
        }
        return static_cast<std::size_t>(out_byte - reinterpret_cast<std::uint8_t*>(buffer));
    });
    return out;
}

std::string decode_quoted_printable(std::string_view encoded) {
    std::string out;
    out.reserve(encoded.size());
    std::size_t pos = 0;
    while (pos < encoded.size()) {
        const std::size_t equals = encoded.find('=', pos);
        if (equals == std::string_view::npos) {
            out.append(encoded.substr(pos));
            break;
        }
        out.append(encoded.substr(pos, equals - pos));
        pos = equals + 1;
        if (pos + 1 < encoded.size()) {
            const int high = hex_digit_value(encoded[pos]);
            const int low = hex_digit_value(encoded[pos + 1]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high << 4 | low));
                pos += 2;
                continue;
            }
        }
        while (pos < encoded.size() && (encoded[pos] == '\r' || encoded[pos] == '\n')) ++pos;
    }
    return out;
}

}  // namespace brevane
