#include "mime.h"

#include "ascii.h"
#include "parameter.h"
#include "white_space.h"

namespace brevane {
namespace {

// RFC 2231 section 4: charset'language'percent-encoded-text. With fewer than two
// apostrophes the text is empty.
std::string decode_extended_value(std::string_view value) {
    const std::size_t first = value.find('\'');
    const std::size_t second = first == std::string_view::npos ? first : value.find('\'', first + 1);
    const std::string_view charset = value.substr(0, first);
    const std::string_view encoded = second == std::string_view::npos ? std::string_view() : value.substr(second + 1);
    std::string bytes;
    bytes.reserve(encoded.size());
    for (std::size_t pos = 0; pos < encoded.size(); ++pos) {
        if (encoded[pos] == '%' && pos + 2 < encoded.size() && hex_digit_value(encoded[pos + 1]) >= 0 &&
            hex_digit_value(encoded[pos + 2]) >= 0) {
            bytes.push_back(
                static_cast<char>(hex_digit_value(encoded[pos + 1]) << 4 | hex_digit_value(encoded[pos + 2])));
            pos += 2;
        } else {
            bytes.push_back(encoded[pos]);
        }
    }
    return decode_charset(bytes, charset).text;
}

}  // namespace

std::optional<std::string> find_header_parameter(std::string_view value, std::string_view name) {
    std::optional<std::string_view> extended;
    std::size_t semicolon = value.find(';');
    while (semicolon != std::string_view::npos) {
        const std::size_t start = semicolon + 1;
        semicolon = value.find(';', start);
        const std::string_view piece = trim_white_space(value.substr(start, semicolon - start));
        const std::size_t equals = piece.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = trim_white_space(piece.substr(0, equals));
        const std::string_view piece_value = trim_char(trim_white_space(piece.substr(equals + 1)), '"');
        if (equals_ignoring_ascii_case(key, name)) return std::string(piece_value);
        if (key.size() == name.size() + 1 && key.back() == '*' &&
            equals_ignoring_ascii_case(key.substr(0, name.size()), name)) {
            extended = piece_value;
        }
    }
    if (!extended) return std::nullopt;
    return decode_extended_value(*extended);
}

}  // namespace brevane
