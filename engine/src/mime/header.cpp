#include "header.h"

#include <algorithm>

#include "ascii.h"
#include "parameter.h"
#include "transfer.h"
#include "utf8.h"
#include "white_space.h"

namespace brevane {
namespace {

constexpr std::string_view kMboxSeparator = "From ";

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
    if (pos == 0) return false;
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    return pos < line.size() && line[pos] == ':';
}

bool is_continuation_line(std::string_view line) {
    return !line.empty() && (line.front() == ' ' || line.front() == '\t');
}

// `bytes` without a UTF-8 byte order mark and a first mbox "From " line, a separator
// rather than a field or text.
std::string_view without_leading_marks(std::string_view bytes) {
    bytes = without_utf8_byte_order_mark(bytes);
    if (bytes.starts_with(kMboxSeparator)) {
        const std::size_t line_feed = bytes.find('\n');
        bytes.remove_prefix(line_feed == std::string_view::npos ? bytes.size() : line_feed + 1);
    }
    return bytes;
}

// Where the line that starts at `pos` ends: after its LF, or at the end of the data.
std::size_t after_line_feed(std::string_view bytes, std::size_t pos) {
    const std::size_t line_feed = bytes.find('\n', pos);
    return line_feed == std::string_view::npos ? bytes.size() : line_feed + 1;
}

// Where the header line after the one that ends at `end` starts. A CR right after the LF
// belongs to that line end: the rewrite of a whole file leaves lines that end in LF CR
// under a first line that ends in LF alone.
std::size_t next_header_line(std::string_view bytes, std::size_t end) {
    return end < bytes.size() && bytes[end] == '\r' ? end + 1 : end;
}

// The lines before the first blank line, or before the end without one.
struct HeaderLines {
    bool has_field = false;
    std::size_t fields_end = 0;  // after the last field and the continuation lines right under it
    std::size_t first_stray_line = std::string_view::npos;  // neither a field nor a continuation line
    bool has_blank_line = false;
    std::size_t blank_line = 0;  // the size of the data without a blank line
    std::size_t after_blank_line = 0;
};

HeaderLines find_header_lines(std::string_view bytes) {
    HeaderLines lines{.blank_line = bytes.size(), .after_blank_line = bytes.size()};
    bool under_field = false;  // a continuation line here extends a field
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t end = after_line_feed(bytes, pos);
        const std::string_view line = strip_line_ends(bytes.substr(pos, end - pos));
        if (line.empty()) {  // the body's bytes start right after its LF
            lines.has_blank_line = true;
            lines.blank_line = pos;
            lines.after_blank_line = end;
            break;
        }
        const std::size_t next = next_header_line(bytes, end);
        if (is_field_line(line)) {
            lines.has_field = under_field = true;
        } else if (!is_continuation_line(line)) {
            under_field = false;
            if (lines.first_stray_line == std::string_view::npos) lines.first_stray_line = pos;
        }
        if (under_field) lines.fields_end = next;
        pos = next;
    }
    return lines;
}

// Reads the fields of a header block that holds no blank line. A line that is neither a
// field nor a continuation line counts as a field when it holds a colon and is skipped
// otherwise, so a continuation line after it still extends the field before it.
HeaderMap read_fields(std::string_view block) {
    HeaderMap fields;
    std::string name, value;  // the field being read, its continuation lines still to come
    bool reading = false;
    const auto finish_field = [&] {
        if (reading) add_field(fields, std::move(name), std::move(value));
        reading = false;
    };
    std::size_t pos = 0;
    while (pos < block.size()) {
        const std::size_t end = after_line_feed(block, pos);
        const std::string_view line = strip_line_ends(block.substr(pos, end - pos));
        pos = next_header_line(block, end);
        if (is_continuation_line(line)) {
            if (reading) {
                value.push_back(' ');
                append_utf8_lossy(value, trim_blanks(line));
            }
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        finish_field();
        name = ascii_lower(trim_white_space(decode_utf8_lossy(line.substr(0, colon))));
        value = decode_utf8_lossy(trim_blanks(line.substr(colon + 1)));
        reading = true;
    }
    finish_field();
    return fields;
}

bool is_text_type(std::string_view media_type) { return media_type.starts_with("text/"); }

std::string transfer_encoding(const HeaderMap& fields) {
    const auto field = fields.find("content-transfer-encoding");
    return field == fields.end() ? std::string() : leading_transfer_encoding(field->second);
}

// Whether the body under `fields` is text shown as it was sent: of a text type and in no
// transfer encoding that would decode stray header lines with it.
bool is_plain_text_body(const HeaderMap& fields, std::string_view default_type) {
    const auto type_field = fields.find("content-type");
    std::string type = type_field == fields.end() ? std::string() : leading_media_type(type_field->second);
    if (type.empty()) type = default_type;
    const std::string encoding = transfer_encoding(fields);
    return is_text_type(type) && (encoding.empty() || encoding == "7bit" || encoding == "8bit" || encoding == "binary");
}

// Where the first line from `pos` on starts that is no continuation line and holds no
// colon: base64 data has neither a colon nor, as a rule, a leading blank. Data whose
// lines all have one begins at the first line without a colon, rather than be lost as
// the continuation of a field.
std::size_t first_line_without_colon(std::string_view bytes, std::size_t pos) {
    std::size_t first_indented = bytes.size();
    while (pos < bytes.size()) {
        const std::size_t end = after_line_feed(bytes, pos);
        const std::string_view line = strip_line_ends(bytes.substr(pos, end - pos));
        if (line.find(':') == std::string_view::npos) {
            if (!is_continuation_line(line)) return pos;
            first_indented = std::min(first_indented, pos);
        }
        pos = next_header_line(bytes, end);
    }
    return first_indented;
}

bool first_line_holds_colon(std::string_view bytes) {
    return bytes.substr(0, bytes.find('\n')).find(':') != std::string_view::npos;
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

bool has_header_block(std::string_view bytes) {
    bytes = without_leading_marks(bytes);
    const HeaderLines lines = find_header_lines(bytes);
    return lines.has_field || (lines.blank_line == 0 && !bytes.empty());
}

HeaderBlock parse_header_block(std::string_view bytes, std::string_view default_type) {
    bytes = without_leading_marks(bytes);
    const HeaderLines lines = find_header_lines(bytes);
    // Without a field, all of it is the body, unless the first line is blank: that one
    // closes an empty header block. Where the body cannot be text (a digest's attached
    // message), lines with a colon before a blank line are its part's header gone wrong:
    // read as text, they would take the attached message's own header from it.
    if (!lines.has_field && lines.blank_line > 0) {
        if (lines.has_blank_line && !is_text_type(default_type) && first_line_holds_colon(bytes))
            return HeaderBlock{read_fields(bytes.substr(0, lines.blank_line)), bytes.substr(lines.after_blank_line)};
        return HeaderBlock{{}, bytes};
    }
    // Without a blank line, the first line that is no header line begins what the sender
    // wrote; before base64 data, which holds no colon, lines with a colon are header lines
    // gone wrong, and decoded with the data they would corrupt it.
    if (!lines.has_blank_line) {
        std::size_t body = std::min(lines.first_stray_line, bytes.size());
        HeaderMap fields = read_fields(bytes.substr(0, body));
        if (body < bytes.size() && transfer_encoding(fields) == "base64") {
            body = first_line_without_colon(bytes, body);
            fields = read_fields(bytes.substr(0, body));
        }
        return HeaderBlock{std::move(fields), bytes.substr(body)};
    }
    // Lines between the last field and the blank line begin a text body; before any other
    // body they are a header block gone wrong, and the body's bytes follow the blank line.
    if (lines.fields_end < lines.blank_line) {
        HeaderMap fields = read_fields(bytes.substr(0, lines.fields_end));
        if (is_plain_text_body(fields, default_type))
            return HeaderBlock{std::move(fields), bytes.substr(lines.fields_end)};
    }
    return HeaderBlock{read_fields(bytes.substr(0, lines.blank_line)), bytes.substr(lines.after_blank_line)};
}

}  // namespace brevane
