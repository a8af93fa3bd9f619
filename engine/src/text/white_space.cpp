#include "white_space.h"

#include <algorithm>
#include <cstddef>

#include "utf8.h"
#include "white_space_ranges.h"

namespace brevane {
namespace {

// The code point that ends at byte `end` of valid-or-not UTF-8 text, and where it starts.
char32_t previous_code_point(std::string_view text, std::size_t end, std::size_t& start) {
    start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t pos = start;
    const char32_t cp = next_code_point(text, pos);
    if (pos != end) {  // not one whole sequence: treat the last byte alone
        start = end - 1;
        return kReplacementChar;
    }
    return cp;
}

}  // namespace

bool is_white_space(char32_t cp) {
    if (cp < 0x80) return cp == U' ' || (cp >= U'\t' && cp <= U'\r');  // ASCII, the common case, without the table
    const auto after = std::upper_bound(std::begin(kWhiteSpaceRanges), std::end(kWhiteSpaceRanges), cp,
                                        [](char32_t c, const auto& range) { return c < range.first; });
    return after != std::begin(kWhiteSpaceRanges) && cp <= std::prev(after)->second;
}

std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        if (!is_white_space(next_code_point(text, next))) break;
        begin = next;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start = 0;
        if (!is_white_space(previous_code_point(text, end, start))) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

}  // namespace brevane
