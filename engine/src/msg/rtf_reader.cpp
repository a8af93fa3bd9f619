// Two small RTF readers over one tokenizer: plain text, and the HTML that an RTF body
// encapsulates ([MS-OXRTFEX]). Neither builds a tree, keeps formatting or fails.
#include "rtf.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "ascii.h"
#include "codepage.h"
#include "utf8.h"

namespace brevane {
namespace {

constexpr std::size_t kMaxControlWordLetters = 18;

struct RtfGroupState {
    bool skip = false;         // the group writes nothing
    bool in_html_tag = false;  // a \*\htmltag group, whose content is HTML
    std::uint64_t uc = 1;      // fallback characters after a \u
    bool operator==(const RtfGroupState&) const = default;
};

// Consecutive equal entries of the group stack are held as one run, so that deeply
// nested groups that change nothing cost nothing.
struct GroupRun {
    RtfGroupState state;
    std::uint64_t count = 1;
};

enum class Output { Text, Html };

enum class Word : std::uint8_t {
    Paragraph,        // par, line
    Section,          // sect, page: text only
    Character,        // tab, dashes, quotes, bullet
    Unicode,          // u
    UnicodeSkip,      // uc
    HtmlTag,          // htmltag
    HtmlRtf,          // htmlrtf
    Destination,      // skipped by both readers
    TextDestination,  // skipped by the text reader only
};

struct KnownWord {
    std::string_view name;
    Word word;
    char32_t character = 0;
};

constexpr KnownWord kKnownWords[] = {
    {"par", Word::Paragraph, U'\n'},
    {"line", Word::Paragraph, U'\n'},
    {"sect", Word::Section, U'\n'},
    {"page", Word::Section, U'\n'},
    {"tab", Word::Character, U'\t'},
    {"emdash", Word::Character, U'\u2014'},
    {"endash", Word::Character, U'\u2013'},
    {"lquote", Word::Character, U'\u2018'},
    {"rquote", Word::Character, U'\u2019'},
    {"ldblquote", Word::Character, U'\u201C'},
    {"rdblquote", Word::Character, U'\u201D'},
    {"bullet", Word::Character, U'\u2022'},
    {"u", Word::Unicode},
    {"uc", Word::UnicodeSkip},
    {"htmltag", Word::HtmlTag},
    {"htmlrtf", Word::HtmlRtf},
    {"info", Word::Destination},
    {"pict", Word::Destination},
    {"object", Word::Destination},
    {"fonttbl", Word::Destination},
    {"colortbl", Word::Destination},
    {"stylesheet", Word::Destination},
    {"rsidtbl", Word::Destination},
    {"xmlnstbl", Word::Destination},
    {"mmathPr", Word::Destination},
    {"listtable", Word::Destination},
    {"listoverridetable", Word::Destination},
    {"latentstyles", Word::Destination},
    {"themedata", Word::Destination},
    {"colorschememapping", Word::Destination},
    {"datastore", Word::Destination},
    {"generator", Word::Destination},
    {"header", Word::TextDestination},
    {"footer", Word::TextDestination},
    {"footnote", Word::TextDestination},
    {"fldinst", Word::TextDestination},
};

struct RtfScanner {
    Output output = Output::Text;
    std::vector<GroupRun> stack{GroupRun{}};  // never empty
    std::uint64_t fallback = 0;               // bytes or hex escapes still to drop after a \u
    bool html_rtf = false;                    // between \htmlrtf and \htmlrtf0
    std::string out;
};

const RtfGroupState& top(const RtfScanner& s) { return s.stack.back().state; }

void set_top(RtfScanner& s, const RtfGroupState& state) {
    GroupRun& run = s.stack.back();
    if (run.state == state) return;
    if (run.count == 1) {
        run.state = state;
        return;
    }
    --run.count;
    s.stack.push_back({state, 1});
}

void open_group(RtfScanner& s) { ++s.stack.back().count; }

// A brace without its opening one resets the base state.
void close_group(RtfScanner& s) {
    if (--s.stack.back().count == 0) s.stack.pop_back();
    if (s.stack.empty()) s.stack.emplace_back();
}

void set_skip(RtfScanner& s) {
    RtfGroupState state = top(s);
    state.skip = true;
    set_top(s, state);
}

bool writes(const RtfScanner& s) {
    const RtfGroupState& state = top(s);
    return !state.skip && (s.output == Output::Text || state.in_html_tag || !s.html_rtf);
}

void write_char(RtfScanner& s, char32_t c) {
    if (writes(s)) append_utf8(s.out, c);
}

// A run can begin inside a character that a byte count split; its orphan bytes
// become U+FFFD so that the output stays well-formed.
void text_run(RtfScanner& s, std::string_view run) {
    const auto dropped = static_cast<std::size_t>(std::min<std::uint64_t>(s.fallback, run.size()));
    s.fallback -= dropped;
    run.remove_prefix(dropped);
    if (!run.empty() && writes(s)) append_utf8_lossy(s.out, run);
}

// The one or two bytes after "\'": one or two hex digits, optionally after a '+'.
std::optional<std::uint8_t> parse_hex_escape(std::string_view digits) {
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    int value = 0;
    for (char c : digits) {
        const int d = hex_digit_value(c);
        if (d < 0) return std::nullopt;
        value = value * 16 + d;
    }
    return static_cast<std::uint8_t>(value);
}

void hex_escape(RtfScanner& s, std::string_view digits) {
    if (s.fallback > 0) {
        --s.fallback;
        return;
    }
    const auto byte = parse_hex_escape(digits);
    if (!byte || !writes(s)) return;
    const char c = static_cast<char>(*byte);
    decode_windows_1252(std::string_view(&c, 1), s.out);
}

// \uN: negative N counts from 65536; surrogates (so both halves of a pair) and values
// past U+10FFFF write nothing. Every \u starts a fallback, written or not.
void unicode_word(RtfScanner& s, std::optional<std::int64_t> parameter) {
    if (parameter) {
        const auto n = static_cast<std::uint64_t>(*parameter);
        const auto cp = static_cast<std::uint32_t>(*parameter < 0 ? n + 65536 : n);
        if (cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF)) write_char(s, cp);
    }
    s.fallback = top(s).uc;
}

void control_word(RtfScanner& s, std::string_view name, std::optional<std::int64_t> parameter) {
    const auto known = std::ranges::find(kKnownWords, name, &KnownWord::name);
    if (known == std::end(kKnownWords)) return;
    const bool html = s.output == Output::Html;
    RtfGroupState state = top(s);
    switch (known->word) {
    case Word::Paragraph:
        if (!state.skip && (!html || (!state.in_html_tag && !s.html_rtf))) s.out.push_back('\n');
        break;
    case Word::Section:
        if (!html && !state.skip) s.out.push_back('\n');
        break;
    case Word::Character:
        write_char(s, known->character);
        break;
    case Word::Unicode:
        unicode_word(s, parameter);
        break;
    case Word::UnicodeSkip:
        state.uc = !parameter ? 1 : *parameter > 0 ? static_cast<std::uint64_t>(*parameter) : 0;
        set_top(s, state);
        break;
    case Word::HtmlTag:
        if (!html) {
            set_skip(s);
            break;
        }
        state.in_html_tag = true;
        state.skip = false;
        set_top(s, state);
        break;
    case Word::HtmlRtf:
        if (html) s.html_rtf = !parameter || *parameter != 0;
        break;
    case Word::Destination:
        set_skip(s);
        break;
    case Word::TextDestination:
        if (!html) set_skip(s);
        break;
    }
}

// Reads the control word at `pos` (a backslash and a letter); returns the position after
// it and its delimiter. A parameter that does not fit 64 bits counts as absent.
std::size_t read_control_word(RtfScanner& s, std::string_view text, std::size_t pos) {
    std::size_t end = pos + 1;
    while (end < text.size() && is_ascii_letter(text[end])) ++end;
    const std::string_view name = text.substr(pos + 1, end - pos - 1);
    std::optional<std::int64_t> parameter;
    if (end < text.size() && (text[end] == '-' || is_ascii_digit(text[end]))) {
        const std::size_t start = end;
        if (text[end] == '-') ++end;
        const std::size_t digits = end;
        while (end < text.size() && is_ascii_digit(text[end])) ++end;
        std::int64_t value = 0;
        if (end > digits && std::from_chars(text.data() + start, text.data() + end, value).ec == std::errc{})
            parameter = value;
    }
    if (end < text.size() && text[end] == ' ') ++end;
    if (name.size() <= kMaxControlWordLetters) control_word(s, name, parameter);
    return end;
}

void control_symbol(RtfScanner& s, std::string_view text, std::size_t pos) {
    switch (const char symbol = text[pos + 1]) {
    case '\\':
    case '{':
    case '}':
        write_char(s, static_cast<char32_t>(symbol));
        break;
    case '~':
        write_char(s, U'\u00A0');
        break;
    case '\n':
    case '\r':
        write_char(s, U'\n');
        break;
    case '*':
        if (s.output == Output::Text || text.substr(pos + 2, 8) != "\\htmltag") set_skip(s);
        break;
    default:
        break;
    }
}

std::string read_rtf(std::string_view text, Output output) {
    RtfScanner s;
    s.output = output;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char c = text[pos];
        if (c == '\n' || c == '\r') {
            ++pos;
        } else if (c == '{') {
            open_group(s);
            ++pos;
        } else if (c == '}') {
            close_group(s);
            ++pos;
        } else if (c == '\\') {
            if (pos + 1 == text.size()) break;
            const char next = text[pos + 1];
            if (next == '\'') {
                hex_escape(s, text.substr(pos + 2, 2));
                pos = std::min(pos + 4, text.size());
            } else if (is_ascii_letter(next)) {
                pos = read_control_word(s, text, pos);
            } else {
                control_symbol(s, text, pos);
                pos += 2;
            }
        } else {
            const std::size_t end = std::min(text.find_first_of("\\{}\r\n", pos), text.size());
            text_run(s, text.substr(pos, end - pos));
            pos = end;
        }
    }
    return std::move(s.out);
}

}  // namespace

std::string rtf_to_text(std::string_view rtf) { return read_rtf(rtf, Output::Text); }

std::string rtf_to_html(std::string_view rtf) { return read_rtf(rtf, Output::Html); }

}  // namespace brevane
