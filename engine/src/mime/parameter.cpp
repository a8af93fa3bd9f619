/*
 * Reads the structured parts of header values: the leading media type of a Content-Type, the
 * leading Content-Transfer-Encoding token, and named parameters after the first ';'. Small
 * scanners for tokens and for blanks with comments return positions, and the public functions
 * chain them. An RFC 2231 extended parameter value is percent-decoded into bytes and then turned
 * into UTF-8 through decode_charset under its own charset label.
 */
#include "parameter.h"

#include <algorithm>

#include "ascii.h"
#include "mime.h"
#include "white_space.h"

namespace brevane {
namespace {

// RFC 2231 section 4: charset'language'percent-encoded-text. With fewer than two
// apostrophes the text is empty.
std::string decode_extended_value(std::string_view value) {
    // With no apostrophe, `first` and `second` are both npos, so the charset is the whole value
    // and `encoded` is empty; one apostrophe also leaves `encoded` empty.
    const std::size_t first = value.find('\'');
    const std::size_t second = first == std::string_view::npos ? first : value.find('\'', first + 1);
    const std::string_view charset = value.substr(0, first);
    const std::string_view encoded = second == std::string_view::npos ? std::string_view() : value.substr(second + 1);
    std::string bytes;
    bytes.reserve(encoded.size());
    for (std::size_t pos = 0; pos < encoded.size(); ++pos) {
        // A '%' needs two hex digits after it to be an escape: "%4" at the end, or "%zz", is kept
        // byte for byte.
        if (encoded[pos] == '%' && pos + 2 < encoded.size() && hex_digit_value(encoded[pos + 1]) >= 0 &&
            hex_digit_value(encoded[pos + 2]) >= 0) {
            bytes.push_back(
                static_cast<char>(hex_digit_value(encoded[pos + 1]) << 4 | hex_digit_value(encoded[pos + 2])));
            pos += 2;
        } else {
            bytes.push_back(encoded[pos]);
        }
    }
    // An unknown or empty charset label reads the bytes as Latin-1.
    return decode_charset(bytes, charset).text;
}

// RFC 2045 section 5.1: a token is printable ASCII other than the tspecials.
bool is_token_char(char c) {
    constexpr std::string_view kSpecials = "()<>@,;:\\\"/[]?=";
    return is_ascii_graphic(c) && kSpecials.find(c) == std::string_view::npos;
}

std::size_t skip_token(std::string_view text, std::size_t pos) {
    while (pos < text.size() && is_token_char(text[pos])) ++pos;
    return pos;
}

// Skips blanks and RFC 822 comments, nested ones and quoted pairs in them included; an
// unclosed comment runs to the end.
std::size_t skip_blanks_and_comments(std::string_view text, std::size_t pos) {
    std::size_t depth = 0;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c == '(') {
            ++depth;
        } else if (depth > 0 && c == ')') {
            --depth;
        } else if (depth > 0 && c == '\\') {
            // A backslash inside a comment skips the next byte, which can step past the end; the
            // return below clamps that back to `text.size()`.
            ++pos;
        } else if (depth == 0 && c != ' ' && c != '\t') {
            break;
        }
    }
    return std::min(pos, text.size());
}

}  // namespace

std::string leading_media_type(std::string_view value) {
    const std::size_t type = skip_blanks_and_comments(value, 0);
    const std::size_t type_end = skip_token(value, type);
    const std::size_t slash = skip_blanks_and_comments(value, type_end);
    // Example: " text / plain (c); charset=x" skips to 't', ends the token at the blank, finds the
    // '/', skips to 'p' and gives "text/plain".
    if (type_end == type || slash == value.size() || value[slash] != '/') return {};
    const std::size_t subtype = skip_blanks_and_comments(value, slash + 1);
    const std::size_t subtype_end = skip_token(value, subtype);
    // Only the byte right after the subtype token is checked, so "a/b/c" gives empty.
    if (subtype_end == subtype || (subtype_end < value.size() && value[subtype_end] == '/')) return {};
    return ascii_lower(value.substr(type, type_end - type)) + '/' +
           ascii_lower(value.substr(subtype, subtype_end - subtype));
}

std::string leading_transfer_encoding(std::string_view value) {
    value = trim_white_space(value);
    const std::size_t name = skip_blanks_and_comments(value, 0);
    // With no token at `name`, skip_token returns `name` itself and the result is empty.
    return ascii_lower(value.substr(name, skip_token(value, name) - name));
}

std::optional<std::string> find_header_parameter(std::string_view value, std::string_view name) {
    std::optional<std::string_view> extended;
    // Text before the first ';', the media type, is never searched for parameters.
    std::size_t semicolon = value.find(';');
    while (semicolon != std::string_view::npos) {
        const std::size_t start = semicolon + 1;
        semicolon = value.find(';', start);
        // For the last piece `semicolon` is npos, and the wrapped length makes substr take the
        // rest of the value.
        const std::string_view piece = trim_white_space(value.substr(start, semicolon - start));
        const std::size_t equals = piece.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = trim_white_space(piece.substr(0, equals));
        const std::string_view piece_value = trim_char(trim_white_space(piece.substr(equals + 1)), '"');
        // A plain match returns at once, even when an extended "name*" came before it.
        if (equals_ignoring_ascii_case(key, name)) return std::string(piece_value);
        // The key must be exactly the name plus one '*', so a numbered piece such as "name*0*"
        // never matches.
        if (key.size() == name.size() + 1 && key.back() == '*' &&
            equals_ignoring_ascii_case(key.substr(0, name.size()), name)) {
            // A later extended value replaces an earlier one.
            extended = piece_value;
        }
    }
    if (!extended) return std::nullopt;
    return decode_extended_value(*extended);
}

}  // namespace brevane
