#include "pdfout.h"

#include <algorithm>

#include "internal.h"
#include "shape.h"
#include "utf8.h"

namespace brevane {
namespace {

using namespace pdfout_detail;

constexpr char32_t kZeroWidthNonJoiner = 0x200C;
constexpr char32_t kZeroWidthJoiner = 0x200D;

bool is_joiner(char32_t ch) { return ch == kZeroWidthNonJoiner || ch == kZeroWidthJoiner; }

// The line's characters with special spaces made plain and invisible characters
// removed, the joiners still in place; `right_to_left` tells whether it holds
// right-to-left text.
std::u32string normalise_line(std::string_view text, bool& right_to_left) {
    std::u32string out;
    out.reserve(text.size());
    right_to_left = false;
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t ch = next_code_point(text, pos);
        if (ch < 0x80) {
            out.push_back(ch);
            continue;
        }
        right_to_left = right_to_left || is_right_to_left_char(ch);
        if (is_special_space(ch)) out.push_back(U' ');
        // The joiners are invisible too, but leave only after shaping, which needs them
        // to keep letters apart or together.
        else if (!is_invisible_char(ch) || is_joiner(ch)) out.push_back(ch);
    }
    return out;
}

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

bool is_renderable_char(char32_t ch) {
    if (ch < 0x80) return true;  // every ASCII code is its own WinAnsi byte
    if (ch == U'?' || is_special_space(ch) || is_invisible_char(ch)) return true;
    if (to_winansi_byte(ch) != '?') return true;
    return find_glyph(ch).has_value();
}

void pdfout_detail::append_text_line(PdfDocument& document, std::string& content, std::uint8_t font, double size,
                                     double x, double y, std::string_view text) {
    if (text.empty()) return;
    TextRun run{font, size, false, 0, 0};
    // Plain ASCII has nothing to normalise or shape, and is one Helvetica run.
    if (is_ascii(text)) {
        open_text_run(content, run, x, y);
        add_helvetica_text(content, run, text);
        close_text_run(content, run, x);
        return;
    }
    bool right_to_left = false;
    std::u32string line = normalise_line(text, right_to_left);
    if (right_to_left) line = shape_chars(line);
    bool open = false;
    for (const char32_t ch : line) {
        if (is_joiner(ch)) continue;
        const auto glyph = find_embedded_glyph(ch);
        const bool embedded = glyph.has_value();
        const std::uint8_t font_index = glyph ? glyph->glyph.font_index : 0;
        if (open && (embedded != run.embedded || font_index != run.font_index)) {
            close_text_run(content, run, x);
            open = false;
        }
        if (!open) {
            run = TextRun{font, size, embedded, font_index, 0};
            open_text_run(content, run, x, y);
            open = true;
        }
        if (glyph) {
            // Drawn characters are never special spaces or invisible, so the glyph's
            // width is the one measure_text counts.
            add_glyph(document, content, glyph->glyph, ch);
            run.units += glyph->width;
        } else {
            add_helvetica_char(content, run, is_renderable_char(ch) ? ch : U'?');
        }
    }
    if (open) close_text_run(content, run, x);
}

std::string emit_text_line(PdfDocument& document, std::uint8_t font, double size, double x, double y,
                           std::string_view text) {
    std::string operators;
    pdfout_detail::append_text_line(document, operators, font, size, x, y, text);
    return operators;
}

}  // namespace brevane
