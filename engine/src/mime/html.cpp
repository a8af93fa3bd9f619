#include "mime.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "ascii.h"
#include "utf8.h"
#include "white_space.h"

namespace brevane {
namespace {

// A reference name is 1 to 9 characters: its ';' lies at most this far after the '&'.
constexpr std::size_t kMaxReferenceReach = 10;

struct NamedReference {
    std::string_view name;
    char32_t cp;
};
constexpr NamedReference kNamedReferences[] = {
    {"lt", U'<'},      {"gt", U'>'},      {"amp", U'&'},     {"quot", U'"'},     {"apos", U'\''},   {"nbsp", U' '},
    {"copy", 0x00A9},  {"pound", 0x00A3}, {"euro", 0x20AC},  {"ndash", 0x2013},  {"mdash", 0x2014}, {"lsquo", 0x2018},
    {"rsquo", 0x2019}, {"ldquo", 0x201C}, {"rdquo", 0x201D}, {"hellip", 0x2026},
};

constexpr std::string_view kLineBreakTags[] = {
    "p",  "/p", "br", "br/", "li",  "tr",  "/tr",        "div",         "/div",
    "h1", "h2", "h3", "/h1", "/h2", "/h3", "blockquote", "/blockquote",
};
constexpr std::string_view kCellTags[] = {"td", "th", "/td"};

template <std::size_t N>
bool is_one_of(std::string_view word, const std::string_view (&list)[N]) {
    for (const std::string_view item : list) {
        if (word == item) return true;
    }
    return false;
}

// Whether the character at `pos` is white space; `next` is set to the position after it.
bool white_space_at(std::string_view text, std::size_t pos, std::size_t& next) {
    next = pos;
    return is_white_space(next_code_point(text, next));
}

// The first word of `text`, split at White_Space.
std::string_view first_word(std::string_view text) {
    std::size_t pos = 0, next = 0;
    while (pos < text.size() && white_space_at(text, pos, next)) pos = next;
    std::size_t end = pos;
    while (end < text.size() && !white_space_at(text, end, next)) end = next;
    return text.substr(pos, end - pos);
}

// A numeric reference name ("#65", "#+65", "#x41"); false when it is malformed, does
// not fit 32 bits or is no Unicode scalar value.
bool numeric_reference(std::string_view name, char32_t& cp) {
    if (name.empty() || name.front() != '#') return false;
    name.remove_prefix(1);
    const bool hex = !name.empty() && name.front() == 'x';
    if (hex) name.remove_prefix(1);
    if (!name.empty() && name.front() == '+') name.remove_prefix(1);
    if (name.empty()) return false;
    std::uint64_t value = 0;
    for (const char c : name) {
        const int digit = hex ? hex_digit_value(c) : is_ascii_digit(c) ? c - '0' : -1;
        if (digit < 0) return false;
        value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
        if (value > 0xFFFFFFFFu) return false;
    }
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    cp = static_cast<char32_t>(value);
    return true;
}

// The character of the reference whose '&' is at `amp`, and the position after its ';'.
bool character_reference(std::string_view html, std::size_t amp, char32_t& cp, std::size_t& after) {
    // Every name that can match is ASCII, so counting bytes finds the same ';' as counting characters.
    const std::string_view reach = html.substr(amp + 1, kMaxReferenceReach);
    const std::size_t semicolon = reach.find(';');
    if (semicolon == std::string_view::npos || semicolon == 0) return false;
    const std::string_view name = reach.substr(0, semicolon);
    after = amp + 1 + semicolon + 1;
    for (const auto& named : kNamedReferences) {
        if (named.name == name) {
            cp = named.cp;
            return true;
        }
    }
    return numeric_reference(name, cp);
}

// Appends the words of `line` joined by one space.
void append_words(std::string_view line, std::string& out) {
    const std::size_t line_start = out.size();
    std::size_t pos = 0, next = 0;
    while (pos < line.size()) {
        if (white_space_at(line, pos, next)) {
            pos = next;
            continue;
        }
        const std::size_t word_start = pos;
        while (pos < line.size() && !white_space_at(line, pos, next)) pos = next;
        if (out.size() > line_start) out.push_back(' ');
        out.append(line.substr(word_start, pos - word_start));
    }
}

// Collapses the white space of every line, drops leading empty lines and shrinks runs
// of empty lines to one.
std::string finish_lines(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    bool first = true;
    bool previous_kept_empty = true;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::size_t mark = result.size();
        if (!first) result.push_back('\n');
        const std::size_t line_start = result.size();
        append_words(text.substr(start, end - start), result);
        const bool empty = result.size() == line_start;
        if (empty && previous_kept_empty) {
            result.resize(mark);
        } else {
            first = false;
            previous_kept_empty = empty;
        }
        start = end + 1;
    }
    return result;
}

// Reads the tag starting at `open` from the lower-cased copy, writes its line break or
// cell separator and returns the position to continue at (after a style or script
// element's exact end tag, or the end of the input when there is none).
std::size_t read_tag(std::string_view lower, std::size_t open, std::string& out) {
    const std::size_t close = lower.find('>', open);
    const std::size_t after = close == std::string_view::npos ? lower.size() : close + 1;
    std::string_view tag = lower.substr(open, after - open);
    while (!tag.empty() && tag.front() == '<') tag.remove_prefix(1);
    while (!tag.empty() && tag.back() == '>') tag.remove_suffix(1);
    const std::string_view word = first_word(tag);
    if (is_one_of(word, kLineBreakTags)) out.push_back('\n');
    if (is_one_of(word, kCellTags)) out.push_back(' ');
    std::string_view end_text;
    if (word == "style") end_text = "</style>";
    if (word == "script") end_text = "</script>";
    if (end_text.empty()) return after;
    const std::size_t end = lower.find(end_text, after);
    return end == std::string_view::npos ? lower.size() : end + end_text.size();
}

}  // namespace

std::string html_to_text(std::string_view html) {
    const std::string lower = ascii_lower(html);
    std::string out;
    out.reserve(html.size());
    std::size_t pos = 0;
    while (pos < html.size()) {
        const char c = html[pos];
        char32_t cp = 0;
        std::size_t after = 0;
        if (c == '<') {
            pos = read_tag(lower, pos, out);
        } else if (c == '&' && character_reference(html, pos, cp, after)) {
            append_utf8(out, cp);
            pos = after;
        } else {
            out.push_back(c);
            ++pos;
        }
    }
    return finish_lines(out);
}

}  // namespace brevane
