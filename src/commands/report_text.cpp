// Report bytes as text for the page: UTF-8 with replacement, trimmed of white space.
#include "commands.h"
#include "internal.h"

#include <cstdint>

namespace brevane {
namespace commands_internal {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

struct SequenceShape {
    std::size_t continuation_bytes = 0;  // 0: the byte starts no sequence
    unsigned char second_low = 0x80;     // the second byte's range, narrowed where a lead
    unsigned char second_high = 0xBF;    // byte would allow overlong or surrogate forms
};

SequenceShape shape_of(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return {1, 0x80, 0xBF};
    if (lead == 0xE0) return {2, 0xA0, 0xBF};
    if (lead == 0xED) return {2, 0x80, 0x9F};
    if (lead >= 0xE1 && lead <= 0xEF) return {2, 0x80, 0xBF};
    if (lead == 0xF0) return {3, 0x90, 0xBF};
    if (lead == 0xF4) return {3, 0x80, 0x8F};
    if (lead >= 0xF1 && lead <= 0xF3) return {3, 0x80, 0xBF};
    return {};
}

}  // namespace

// Unicode's recommended practice: a lead byte and the continuation bytes that may follow
// it so far form one maximal subpart, replaced by one U+FFFD; a stray byte is one too.
std::string to_valid_utf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            text.push_back(bytes[i++]);
            continue;
        }
        const SequenceShape shape = shape_of(lead);
        std::size_t taken = 0;  // continuation bytes that fit
        while (shape.continuation_bytes > 0 && taken < shape.continuation_bytes &&
               i + 1 + taken < bytes.size()) {
            const auto next = static_cast<unsigned char>(bytes[i + 1 + taken]);
            const unsigned char low = taken == 0 ? shape.second_low : 0x80;
            const unsigned char high = taken == 0 ? shape.second_high : 0xBF;
            if (next < low || next > high) break;
            ++taken;
        }
        if (shape.continuation_bytes > 0 && taken == shape.continuation_bytes) {
            text.append(bytes.substr(i, 1 + taken));
        } else {
            text.append(kReplacement);
        }
        i += 1 + taken;
    }
    return text;
}

}  // namespace commands_internal

namespace {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// The code point of the valid UTF-8 sequence at `text[at]`, and its length.
std::pair<char32_t, std::size_t> decode_at(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? lead : lead & (0x7FU >> length);
    for (std::size_t k = 1; k < length; ++k) {
        c = (c << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3FU);
    }
    return {c, length};
}

}  // namespace

std::string report_text(std::string_view bytes) {
    const std::string text = commands_internal::to_valid_utf8(bytes);
    std::size_t begin = 0;
    while (begin < text.size()) {
        const auto [c, length] = decode_at(text, begin);
        if (!is_white_space(c)) break;
        begin += length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start = end - 1;
        while ((static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        if (!is_white_space(decode_at(text, start).first)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

}  // namespace brevane
