// Text widths as the writer draws them, and greedy line wrapping.
#include "measure.h"

#include <algorithm>

#include "fonts.h"
#include "utf8.h"
#include "winansi.h"

namespace brevane {
namespace {

using namespace pdfout_detail;

// Advance widths in thousandths of an em of the WinAnsiEncoding glyphs at 0x20-0xFF in
// the standard Helvetica and Helvetica-Bold metrics. Codes without a glyph (0x7F, 0x81,
// 0x8D, 0x8F, 0x90, 0x9D) count 556 like the control characters.
constexpr std::uint16_t kHelveticaWidths[224] = {
    278,  278, 355, 556, 556, 889,  667,  191,  333, 333,  389, 584, 278,  333, 278, 278,  // 0x20
    556,  556, 556, 556, 556, 556,  556,  556,  556, 556,  278, 278, 584,  584, 584, 556,  // 0x30
    1015, 667, 667, 722, 722, 667,  611,  778,  722, 278,  500, 667, 556,  833, 722, 778,  // 0x40
    667,  778, 722, 667, 611, 722,  667,  944,  667, 667,  611, 278, 278,  278, 469, 556,  // 0x50
    333,  556, 556, 500, 556, 556,  278,  556,  556, 222,  222, 500, 222,  833, 556, 556,  // 0x60
    556,  556, 333, 500, 278, 556,  500,  722,  500, 500,  500, 334, 260,  334, 584, 556,  // 0x70
    556,  556, 222, 556, 333, 1000, 556,  556,  333, 1000, 667, 333, 1000, 556, 611, 556,  // 0x80
    556,  222, 222, 333, 333, 350,  556,  1000, 333, 1000, 500, 333, 944,  556, 500, 667,  // 0x90
    278,  333, 556, 556, 556, 556,  260,  556,  333, 737,  370, 556, 584,  333, 737, 333,  // 0xA0
    400,  584, 333, 333, 333, 556,  537,  278,  333, 333,  365, 556, 834,  834, 834, 611,  // 0xB0
    667,  667, 667, 667, 667, 667,  1000, 722,  667, 667,  667, 667, 278,  278, 278, 278,  // 0xC0
    722,  722, 778, 778, 778, 778,  778,  584,  778, 722,  722, 722, 722,  667, 667, 611,  // 0xD0
    556,  556, 556, 556, 556, 556,  889,  500,  556, 556,  556, 556, 278,  278, 278, 278,  // 0xE0
    556,  556, 556, 556, 556, 556,  556,  584,  611, 556,  556, 556, 556,  500, 556, 500,  // 0xF0
};
constexpr std::uint16_t kHelveticaBoldWidths[224] = {
    278, 333, 474, 556, 556, 889,  722,  238,  333, 333,  389, 584, 278,  333, 278, 278,  // 0x20
    556, 556, 556, 556, 556, 556,  556,  556,  556, 556,  333, 333, 584,  584, 584, 611,  // 0x30
    975, 722, 722, 722, 722, 667,  611,  778,  722, 278,  556, 722, 611,  833, 722, 778,  // 0x40
    667, 778, 722, 667, 611, 722,  667,  944,  667, 667,  611, 333, 278,  333, 584, 556,  // 0x50
    333, 556, 611, 556, 611, 556,  333,  611,  611, 278,  278, 556, 278,  889, 611, 611,  // 0x60
    611, 611, 389, 556, 333, 611,  556,  778,  556, 556,  500, 389, 280,  389, 584, 556,  // 0x70
    556, 556, 278, 556, 500, 1000, 556,  556,  333, 1000, 667, 333, 1000, 556, 611, 556,  // 0x80
    556, 278, 278, 500, 500, 350,  556,  1000, 333, 1000, 556, 333, 944,  556, 500, 667,  // 0x90
    278, 333, 556, 556, 556, 556,  280,  556,  333, 737,  370, 556, 584,  333, 737, 333,  // 0xA0
    400, 584, 333, 333, 333, 611,  556,  278,  333, 333,  365, 556, 834,  834, 834, 611,  // 0xB0
    722, 722, 722, 722, 722, 722,  1000, 722,  667, 667,  667, 667, 278,  278, 278, 278,  // 0xC0
    722, 722, 778, 778, 778, 778,  778,  584,  778, 722,  722, 722, 722,  667, 667, 611,  // 0xD0
    556, 556, 556, 556, 556, 556,  889,  556,  556, 556,  556, 556, 278,  278, 278, 278,  // 0xE0
    611, 611, 611, 611, 611, 611,  611,  584,  611, 611,  611, 611, 611,  556, 611, 556,  // 0xF0
};
constexpr std::uint16_t kSpaceWidth = 278;  // the same in both faces
constexpr std::uint16_t kControlCharWidth = 556;
constexpr double kWrapFontSize = 10;

// The width of the character at `pos`, moving `pos` past it; a printable ASCII byte is
// looked up in `widths` directly.
std::uint32_t next_char_width(const std::uint16_t (&widths)[224], std::uint8_t font, std::string_view text,
                              std::size_t& pos) {
    const auto b = static_cast<unsigned char>(text[pos]);
    if (b >= 0x20 && b < 0x7F) {
        ++pos;
        return widths[b - 0x20];
    }
    return char_width_units(font, next_code_point(text, pos));
}

struct TextSpan {
    std::uint64_t units = 0;  // Helvetica thousandths of an em
    std::size_t chars = 0;
};

TextSpan measure_span(std::string_view text) {
    TextSpan span;
    for (std::size_t pos = 0; pos < text.size(); ++span.chars) {
        span.units += next_char_width(kHelveticaWidths, kHelveticaFontNumber, text, pos);
    }
    return span;
}

// The cut of a line too wide for `width_pt`: the longest prefix whose widths, added up
// one character at a time, stay within the width, and at least one character.
struct Head {
    std::size_t bytes = 0;
    TextSpan span;
};

Head find_head(std::string_view line, double width_pt) {
    Head head;
    double added_pt = 0;
    for (std::size_t pos = 0; pos < line.size();) {
        std::size_t next = pos;
        const std::uint32_t units = char_width_units(kHelveticaFontNumber, next_code_point(line, next));
        added_pt += units_to_points(units, kWrapFontSize);
        if (head.span.chars > 0 && added_pt > width_pt) break;
        pos = head.bytes = next;
        head.span.units += units;
        ++head.span.chars;
    }
    return head;
}

}  // namespace

namespace pdfout_detail {

std::uint32_t char_width_units(std::uint8_t font, char32_t ch) {
    if (ch < 0x80) {  // the common case, decided without the font lookups below
        if (ch < 0x20 || ch == 0x7F) return kControlCharWidth;
        return font == kHelveticaBoldFontNumber ? kHelveticaBoldWidths[ch - 0x20] : kHelveticaWidths[ch - 0x20];
    }
    if (is_special_space(ch)) return kSpaceWidth;
    if (is_invisible_char(ch)) return 0;
    if (const auto width = embedded_char_width(ch)) return *width;
    const std::uint8_t b = to_winansi_byte(ch);
    if (b < 0x20 || b == 0x7F) return kControlCharWidth;
    return font == kHelveticaBoldFontNumber ? kHelveticaBoldWidths[b - 0x20] : kHelveticaWidths[b - 0x20];
}

std::uint64_t text_width_units(std::uint8_t font, std::string_view text) {
    std::uint64_t units = 0;
    const auto& widths = font == kHelveticaBoldFontNumber ? kHelveticaBoldWidths : kHelveticaWidths;
    for (std::size_t pos = 0; pos < text.size();) units += next_char_width(widths, font, text, pos);
    return units;
}

}  // namespace pdfout_detail

bool is_special_space(char32_t ch) {
    return ch == 0x00A0 || (ch >= 0x2000 && ch <= 0x200A) || ch == 0x202F || ch == 0x205F || ch == 0x3000;
}

bool is_invisible_char(char32_t ch) {
    return ch == 0x00AD || ch == 0x034F || (ch >= 0x200B && ch <= 0x200F) || (ch >= 0x2060 && ch <= 0x2064) ||
           ch == 0xFEFF;
}

double measure_text(std::uint8_t font, std::string_view text, double size) {
    return units_to_points(text_width_units(font, text), size);
}

// The current line is always a stretch of `text`: words sharing a line keep the spaces
// between them, and a cut leaves a suffix. Keeping its width as a running sum of
// thousandths makes wrapping linear; the sum is exact, so a line is measured exactly
// as measure_text measures it.
std::vector<std::string_view> pdfout_detail::wrap_text_views(std::string_view text, double width) {
    std::vector<std::string_view> lines;
    std::size_t line_start = 0;
    std::size_t line_end = 0;
    TextSpan line;
    const auto fits = [width](std::uint64_t units) { return units_to_points(units, kWrapFontSize) <= width; };
    for (std::size_t word_start = 0;;) {
        const std::size_t word_end = std::min(text.find(' ', word_start), text.size());
        const TextSpan word = measure_span(text.substr(word_start, word_end - word_start));
        if (line_start == line_end) {
            line_start = word_start;
            line = word;
        } else if (fits(line.units + kSpaceWidth + word.units)) {
            line.units += kSpaceWidth + word.units;
            line.chars += 1 + word.chars;
        } else {
            lines.emplace_back(text.substr(line_start, line_end - line_start));
            line_start = word_start;
            line = word;
        }
        line_end = word_end;
        while (!fits(line.units) && line.chars >= 2) {
            const Head head = find_head(text.substr(line_start, line_end - line_start), width);
            lines.emplace_back(text.substr(line_start, head.bytes));
            line_start += head.bytes;
            line.units -= head.span.units;
            line.chars -= head.span.chars;
        }
        if (word_end == text.size()) break;
        word_start = word_end + 1;
    }
    if (line_start != line_end || lines.empty()) lines.emplace_back(text.substr(line_start, line_end - line_start));
    return lines;
}

std::vector<std::string> wrap_text(std::string_view text, double width) {
    const std::vector<std::string_view> views = wrap_text_views(text, width);
    return std::vector<std::string>(views.begin(), views.end());
}

}  // namespace brevane
