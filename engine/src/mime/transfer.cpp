#include "mime.h"

#include <array>
#include <cstdint>

#include "mime/ascii.h"

namespace brevane {
namespace {

constexpr std::int8_t kNotBase64 = -1;

constexpr std::array<std::int8_t, 256> make_base64_table() {
    std::array<std::int8_t, 256> table{};
    table.fill(kNotBase64);
    for (int i = 0; i < 26; ++i) {
        table['A' + i] = static_cast<std::int8_t>(i);
        table['a' + i] = static_cast<std::int8_t>(26 + i);
    }
    for (int i = 0; i < 10; ++i) table['0' + i] = static_cast<std::int8_t>(52 + i);
    table['+'] = table['-'] = 62;
    table['/'] = table['_'] = 63;
    return table;
}
constexpr auto kBase64 = make_base64_table();

}  // namespace

std::string decode_base64(std::string_view encoded) {
    std::string out;
    out.reserve(encoded.size() / 4 * 3 + 3);
    std::uint32_t bits = 0;
    int waiting = 0;
    for (const char c : encoded) {
        const std::int8_t value = kBase64[static_cast<std::uint8_t>(c)];
        if (value == kNotBase64) continue;
        bits = (bits << 6 | static_cast<std::uint32_t>(value)) & 0xFFFFFF;
        waiting += 6;
        if (waiting >= 8) {
            waiting -= 8;
            out.push_back(static_cast<char>(bits >> waiting & 0xFF));
        }
    }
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
