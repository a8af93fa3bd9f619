#include "header.h"

#include "ascii.h"
#include "transfer.h"
#include "utf8.h"
#include "white_space.h"

namespace brevane {
namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

std::string_view trim_blanks(std::string_view text) {
    const std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos) return {};
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// Decodes one encoded word's pieces ("charset?encoding?text") and appends the text.
void append_encoded_word(std::string_view word, std::string& out) {
    const std::size_t first = word.find('?');
    const std::string_view charset = word.substr(0, first);
    std::string_view encoding, encoded;
    if (first != std::string_view::npos) {
        const std::size_t second = word.find('?', first + 1);
        encoding =
            word.substr(first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);
        if (second != std::string_view::npos) encoded = word.substr(second + 1);
    }
    std::string bytes;
    if (encoding == "B" || encoding == "b") {
        bytes = decode_base64(encoded);
    } else {
        std::string spaced(encoded);
        for (char& c : spaced) {
            if (c == '_') c = ' ';
        }
        bytes = decode_quoted_printable(spaced);
    }
    out.append(decode_charset(bytes, charset).text);
}

// Where the word whose text starts at `start` closes: the position of its closing "?=",
// or npos. When the first "?=" is the '?' that ends the encoding field, its '=' begins
// the encoded text ("=?utf-8?Q?=C3=A9?="), so a later "?=" closes the word if the next
// '?' is one. Every search runs forward from `start` only, which keeps the decoder linear.
std::size_t find_word_end(std::string_view value, std::size_t start) {
    const std::size_t close = value.find("?=", start);
    if (close == std::string_view::npos) return close;
    const std::size_t first = value.find('?', start);
    const bool closes_encoding_field = first < close && value.find('?', first + 1) == close;
    if (!closes_encoding_field) return close;
    const std::size_t next = value.find('?', close + 2);
    if (next != std::string_view::npos && next + 1 < value.size() && value[next + 1] == '=') return next;
    return close;
}

std::size_t skip_white_space(std::string_view text, std::size_t pos) {
    while (pos < text.size()) {
        std::size_t next = pos;
        if (!is_white_space(next_code_point(text, next))) break;
        pos = next;
    }
    return pos;
}

// Address lists given twice (malformed, but sent) keep every address: dropping one would
// hide a recipient without a trace.
bool is_joined_field(std::string_view name) { return name == "to" || name == "cc"; }

// Enters one whole field, its encoded words decoded; a later field of the same name
// replaces the earlier one, except that the values of a joined field are listed in order.
void add_field(HeaderMap& fields, std::string name, std::string value) {
    if (value.find("=?") != std::string::npos) value = decode_encoded_words(value);
    const bool joined = is_joined_field(name);
    std::string& stored = fields[std::move(name)];
    if (!joined || stored.empty()) {
        stored = std::move(value);
    } else if (!value.empty()) {
        stored.append(", ").append(value);
    }
}

// RFC 5322 section 2.2: a field name of printable ASCII other than the colon, then the
// colon; blanks before the colon are allowed ("X-Test : value").
bool is_field_line(std::string_view line) {
    std::size_t pos = 0;
    while (pos < line.size() && is_ascii_graphic(line[pos]) && line[pos] != ':') ++pos;
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    return pos < line.size() && line[pos] == ':';
}

bool is_continuation_line(std::string_view line) { return line.front() == ' ' || line.front() == '\t'; }

// A line that may stand in a header block: a field, a continuation line or an mbox
// "From " line. `line` is not blank.
bool is_header_line(std::string_view line) {
    return is_continuation_line(line) || line.starts_with("From ") || is_field_line(line);
}

// The header lines read up to the first blank line, if there is one.
struct HeaderLines {
    HeaderBlock block;
    bool ends_in_blank_line = false;
    // The first line that is neither a field nor a continuation line, or npos.
    std::size_t stray_line = std::string_view::npos;
};

// A line without a colon is skipped, so a continuation line after it still extends the
// field before it.
HeaderLines read_header_lines(std::string_view bytes) {
    HeaderLines lines;
    HeaderBlock& block = lines.block;
    std::string name, value;  // the field being read, its continuation lines still to come
    bool reading = false;
    const auto finish_field = [&] {
        if (reading) add_field(block.fields, std::move(name), std::move(value));
        reading = false;
    };
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t line_feed = bytes.find('\n', pos);
        const std::size_t next = line_feed == std::string_view::npos ? bytes.size() : line_feed + 1;
        const std::string_view line = strip_line_ends(bytes.substr(pos, next - pos));
        const std::size_t start = pos;
        pos = next;
        if (line.empty()) {
            block.body = bytes.substr(pos);
            lines.ends_in_blank_line = true;
            break;
        }
        if (is_continuation_line(line)) {
            if (reading) {
                value.push_back(' ');
                append_utf8_lossy(value, trim_blanks(line));
            }
            continue;
        }
        if (lines.stray_line == std::string_view::npos && !is_header_line(line)) lines.stray_line = start;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        finish_field();
        name = ascii_lower(trim_white_space(decode_utf8_lossy(line.substr(0, colon))));
        value = decode_utf8_lossy(trim_blanks(line.substr(colon + 1)));
        reading = true;
    }
    finish_field();
    return lines;
}

}  // namespace

std::string decode_encoded_words(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    std::size_t pos = 0;
    while (true) {
        const std::size_t open = value.find("=?", pos);
        if (open == std::string_view::npos) {
            out.append(value.substr(pos));
            break;
        }
        out.append(value.substr(pos, open - pos));
        const std::size_t end = find_word_end(value, open + 2);
        if (end == std::string_view::npos) {
            out.append(value.substr(open));
            break;
        }
        append_encoded_word(value.substr(open + 2, end - open - 2), out);
        pos = end + 2;
        // White space between two adjacent encoded words is not part of the text.
        const std::size_t after_space = skip_white_space(value, pos);
        if (value.substr(after_space).starts_with("=?")) pos = after_space;
    }
    return out;
}

HeaderBlock parse_header_block(std::string_view bytes) {
    if (bytes.starts_with(kUtf8ByteOrderMark)) bytes.remove_prefix(kUtf8ByteOrderMark.size());
    const std::string_view first_line = strip_line_ends(bytes.substr(0, bytes.find('\n')));
    // Data whose first line cannot begin a header block has none: all of it is the body.
    if (!first_line.empty() && !is_header_line(first_line)) return HeaderBlock{{}, bytes};
    HeaderLines lines = read_header_lines(bytes);
    if (lines.ends_in_blank_line || lines.stray_line == std::string_view::npos) return std::move(lines.block);
    // Without a blank line, the text from the first line that is no header line on is
    // what the sender wrote, not a header block gone wrong.
    HeaderBlock block = read_header_lines(bytes.substr(0, lines.stray_line)).block;
    block.body = bytes.substr(lines.stray_line);
    return block;
}

}  // namespace brevane
