#include "mime.h"

#include <array>
#include <cstdint>
#include <cstring>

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

// Runs a decoder into a fresh string sized for its largest output.
template <typename Decode>
std::string decode_to_string(std::string_view encoded, std::size_t most, Decode decode) {
    std::string out;
    out.resize_and_overwrite(most, [&](char* buffer, std::size_t) { return decode(encoded, buffer); });
    return out;
}

}  // namespace

std::size_t decode_base64_to(std::string_view encoded, char* out) {
    auto* out_byte = reinterpret_cast<std::uint8_t*>(out);
    const auto* in = reinterpret_cast<const std::uint8_t*>(encoded.data());
    const auto* const end = in + encoded.size();
    std::uint32_t bits = 0;
    int waiting = 0;
    // Each step reads its input bytes before it writes, and writes fewer than it read,
    // so the output never overtakes the input when both are the same bytes.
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
    return static_cast<std::size_t>(out_byte - reinterpret_cast<std::uint8_t*>(out));
}

std::size_t decode_quoted_printable_to(std::string_view encoded, char* out) {
    std::size_t written = 0;
    std::size_t pos = 0;
    // Every escape reads three bytes and writes one, so in place the output stays behind.
    const auto copy = [&](std::size_t from, std::size_t count) {
        if (out + written != encoded.data() + from) std::memmove(out + written, encoded.data() + from, count);
        written += count;
    };
    while (pos < encoded.size()) {
        const std::size_t equals = encoded.find('=', pos);
        if (equals == std::string_view::npos) {
            copy(pos, encoded.size() - pos);
            break;
        }
        copy(pos, equals - pos);
        pos = equals + 1;
        if (pos + 1 < encoded.size()) {
            const int high = hex_digit_value(encoded[pos]);
            const int low = hex_digit_value(encoded[pos + 1]);
            if (high >= 0 && low >= 0) {
                out[written++] = static_cast<char>(high << 4 | low);
                pos += 2;
                continue;
            }
        }
        while (pos < encoded.size() && (encoded[pos] == '\r' || encoded[pos] == '\n')) ++pos;
    }
    return written;
}

std::string decode_base64(std::string_view encoded) {
    return decode_to_string(encoded, encoded.size() / 4 * 3 + 3, decode_base64_to);
}

std::string decode_quoted_printable(std::string_view encoded) {
    return decode_to_string(encoded, encoded.size(), decode_quoted_printable_to);
}

}  // namespace brevane
