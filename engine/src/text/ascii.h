#pragma once
// ASCII text helpers. Case folding is ASCII-only, so byte positions never change;
// numbers are written the same whatever the host locale.
#include <charconv>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

namespace brevane {

// `c` with A-Z mapped to a-z; every other byte, UTF-8's included, unchanged.
inline char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `c` with a-z mapped to A-Z; every other byte, UTF-8's included, unchanged.
inline char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// `text` with A-Z mapped to a-z, byte for byte: the same length, other bytes unchanged.
inline std::string ascii_lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = ascii_lower(c);
    return lower;
}

// Whether `c` is A-Z or a-z; false for every byte of UTF-8 beyond ASCII.
inline bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Whether `c` is 0-9.
inline bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Whether `c` is an ASCII letter or digit.
inline bool is_ascii_alnum(char c) { return is_ascii_letter(c) || is_ascii_digit(c); }

// Whether `c` is printable ASCII other than the space: '!' to '~'.
inline bool is_ascii_graphic(char c) { return c > ' ' && c < 0x7F; }

// Whether `a` and `b` are the same bytes once A-Z are folded to a-z.
inline bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return true;
}

// Whether `text` ends in `suffix`, A-Z folded to a-z; every text ends in the empty one.
inline bool ends_with_ignoring_ascii_case(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && equals_ignoring_ascii_case(text.substr(text.size() - suffix.size()), suffix);
}

// `text` without any `c` at its start or end (a view of the input).
inline std::string_view trim_char(std::string_view text, char c) {
    while (!text.empty() && text.front() == c) text.remove_prefix(1);
    while (!text.empty() && text.back() == c) text.remove_suffix(1);
    return text;
}

// `text` without any '<' or '>' at its start or end, in any mix (a view of the input).
inline std::string_view trim_angle_brackets(std::string_view text) {
    const auto is_bracket = [](char c) { return c == '<' || c == '>'; };
    while (!text.empty() && is_bracket(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_bracket(text.back())) text.remove_suffix(1);
    return text;
}

// The value of a hexadecimal digit (0-9, A-F, a-f), or -1.
inline int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

enum class HexCase { Upper, Lower };

// Appends the last `digits` hexadecimal digits of `value`, zero-padded.
inline void append_hex(std::string& out, std::uint64_t value, int digits, HexCase letters = HexCase::Upper) {
    const char* digit_chars = letters == HexCase::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += digit_chars[value >> shift & 0xF];
}

// Plain decimal, without grouping.
template <std::integral Integer>
std::string to_decimal(Integer value) {
    char digits[20];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return std::string(digits, end);
}

// `line` without the CR and LF bytes at its end, however many.
inline std::string_view strip_line_ends(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    return line;
}

}  // namespace brevane
