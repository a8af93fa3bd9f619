// html_to_text never crashes, keeps valid UTF-8 valid, and on small inputs gives
// exactly what a literal reading of its rules gives (an unbounded ';' search and
// step-by-step skipping), so the bounded scan cannot change the output.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "mime.h"
#include "utf8.h"
#include "white_space.h"

namespace {

using brevane::is_white_space;
using brevane::next_code_point;

// Splits text on white-space code points. A run of white space makes one break and leading white
// space makes none, so "  a  b " gives ["a","b"].
std::vector<std::string> words_of(std::string_view text) {
    std::vector<std::string> words(1);
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        if (is_white_space(next_code_point(text, pos))) {
            if (!words.back().empty()) words.emplace_back();
        } else {
            words.back().append(text.substr(start, pos - start));
        }
    }
    // Drops the empty word left by trailing white space, so all-white-space text gives no words.
    if (words.back().empty()) words.pop_back();
    return words;
}

// Appends the character for an entity name and returns true, or returns false and appends nothing.
bool reference(std::string_view name, std::string& out) {
    static const std::vector<std::pair<std::string_view, char32_t>> table = {
        {"lt", '<'},       {"gt", '>'},       {"amp", '&'},      {"quot", '"'},
        {"apos", '\''},    {"nbsp", ' '},     {"copy", 0xA9},    {"pound", 0xA3},
        {"euro", 0x20AC},  {"ndash", 0x2013}, {"mdash", 0x2014}, {"lsquo", 0x2018},
        {"rsquo", 0x2019}, {"ldquo", 0x201C}, {"rdquo", 0x201D}, {"hellip", 0x2026}};
    for (const auto& [n, cp] : table) {
        if (n == name) return brevane::append_utf8(out, cp), true;
    }
    // Numeric forms are "#" for decimal and "#x" for hexadecimal (lower-case x only). Each allows
    // one "+" before the digits.
    if (name.empty() || name[0] != '#') return false;
    std::string digits(name.substr(1));
    int base = 10;
    if (!digits.empty() && digits[0] == 'x') base = 16, digits.erase(0, 1);
    if (!digits.empty() && digits[0] == '+') digits.erase(0, 1);
    if (digits.empty()) return false;
    unsigned long long value = 0;
    for (const char c : digits) {
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (d < 0) return false;
        value = value * static_cast<unsigned long long>(base) + static_cast<unsigned long long>(d);
        // Stopping above 32 bits keeps value from overflowing on long digit strings.
        if (value > 0xFFFFFFFFull) return false;
    }
    // Code points past 0x10FFFF and surrogates are refused, so the appended UTF-8 stays
    // well-formed.
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    brevane::append_utf8(out, static_cast<char32_t>(value));
    return true;
}

std::string literal_html_to_text(std::string_view html) {
    // Tags and the style/script terminators are matched in an ASCII lower-cased copy, while text
    // and entities are copied from the original.
    std::string lower(html);
    for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? c + 32 : c;
    std::string out, skip_until;
    std::size_t p = 0;
    while (p < html.size()) {
        // Inside style or script, bytes are skipped one at a time until the lower-cased
        // terminator, such as "</script>", appears. An unterminated block swallows the rest of the
        // input.
        if (!skip_until.empty()) {
            if (std::string_view(lower).substr(p).starts_with(skip_until)) {
                p += skip_until.size();
                skip_until.clear();
            } else {
                ++p;
            }
        } else if (html[p] == '<') {
            // A tag runs to the next '>', or to the end of input if there is none.
            const std::size_t gt = lower.find('>', p);
            const std::size_t end = gt == std::string::npos ? html.size() : gt + 1;
            std::string tag = lower.substr(p, end - p);
            while (!tag.empty() && tag.front() == '<') tag.erase(0, 1);
            while (!tag.empty() && tag.back() == '>') tag.pop_back();
            // Only the first word decides, so "<br class=x>" and "<br />" both act as "br".
            const auto words = words_of(tag);
            const std::string word = words.empty() ? "" : words[0];
            for (const char* t : {"p", "/p", "br", "br/", "li", "tr", "/tr", "div", "/div", "h1", "h2", "h3", "/h1",
                                  "/h2", "/h3", "blockquote", "/blockquote"}) {
                if (word == t) out += '\n';
            }
            if (word == "td" || word == "th" || word == "/td") out += ' ';
            if (word == "style" || word == "script") skip_until = "</" + word + ">";
            p = end;
        } else if (html[p] == '&') {
            // The ';' search is unbounded, but a reference is taken only when ';' is at most 10
            // bytes after '&', so the name has at most 9 bytes. For example, "&hellip;" has its
            // ';' 7 bytes on.
            const std::size_t semi = html.find(';', p);
            if (semi != std::string::npos && semi - p <= 10 && reference(html.substr(p + 1, semi - p - 1), out)) {
                p = semi + 1;
            } else {
                // An unknown or unterminated reference leaves '&' as text, and scanning resumes at
                // the next byte.
                out += '&';
                ++p;
            }
        } else {
            out += html[p++];
        }
    }
    // Each line's words are joined with single spaces. A blank line is kept only after a non-blank
    // one, so leading blank lines are dropped and a run of blank lines becomes one.
    std::vector<std::string> kept;
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t lf = out.find('\n', start);
        if (lf == std::string::npos) lf = out.size();
        std::string line;
        for (const auto& w : words_of(std::string_view(out).substr(start, lf - start))) {
            line += (line.empty() ? "" : " ") + w;
        }
        if (!line.empty() || (!kept.empty() && !kept.back().empty())) kept.push_back(line);
        start = lf + 1;
    }
    std::string result;
    for (std::size_t i = 0; i < kept.size(); ++i) result += (i ? "\n" : "") + kept[i];
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view html(reinterpret_cast<const char*>(data), size);
    const std::string text = brevane::html_to_text(html);
    // Well-formed output is required only from well-formed input.
    if (brevane::is_valid_utf8(html) && !brevane::is_valid_utf8(text)) std::abort();
    // The literal reading searches for ';' from every '&', so it runs only on inputs of up to 4096
    // bytes to stay cheap.
    if (size <= 4096 && text != literal_html_to_text(html)) std::abort();
    return 0;
}
