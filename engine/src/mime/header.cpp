#include "header.h"

#include "ascii.h"
#include "transfer.h"
#include "utf8.h"
#include "white_space.h"

namespace brevane {
namespace {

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
    HeaderBlock block;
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
        pos = next;
        if (line.empty()) {
            block.body = bytes.substr(pos);
            break;
        }
        if (line.front() == ' ' || line.front() == '\t') {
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
    return block;
}

}  // namespace brevane
