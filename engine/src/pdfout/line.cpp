#include "line.h"

#include <algorithm>

#include "fonts.h"
#include "measure.h"
#include "page.h"
#include "shape.h"
#include "utf8.h"
#include "winansi.h"

namespace brevane {
namespace {

using namespace pdfout_detail;

constexpr char32_t kZeroWidthNonJoiner = 0x200C;
constexpr char32_t kZeroWidthJoiner = 0x200D;

bool is_joiner(char32_t ch) { return ch == kZeroWidthNonJoiner || ch == kZeroWidthJoiner; }

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The length of the stretch of ASCII bytes that starts at `pos`.
std::size_t ascii_stretch(std::string_view text, std::size_t pos) {
    const auto end = std::find_if(text.begin() + static_cast<std::ptrdiff_t>(pos), text.end(),
                                  [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    return static_cast<std::size_t>(end - text.begin()) - pos;
}

// The line with special spaces made plain and invisible characters removed, the
// joiners still in place; `right_to_left` tells whether it holds right-to-left text.
std::string normalise_line(std::string_view text, bool& right_to_left) {
    std::string out;
    out.reserve(text.size());
    right_to_left = false;
    for (std::size_t pos = 0; pos < text.size();) {
        if (const std::size_t ascii = ascii_stretch(text, pos); ascii > 0) {
            out.append(text, pos, ascii);
            pos += ascii;
            continue;
        }
        const char32_t ch = next_code_point(text, pos);
        right_to_left = right_to_left || is_right_to_left_char(ch);
        if (is_special_space(ch)) out.push_back(' ');
        // The joiners are invisible too, but leave only after shaping, which needs them
        // to keep letters apart or together.
        else if (!is_invisible_char(ch) || is_joiner(ch))
            append_utf8(out, ch);
    }
    return out;
}

// Writes a line's characters into the content as they come, one text run for each
// stretch of characters in one font.
struct LineWriter {
    PdfDocument& document;
    std::string& content;
    TextRun run;
    RunOperands operands;
    double x = 0;
    bool open = false;

    void use_font(bool embedded, std::uint8_t font_index) {
        if (open && embedded == run.embedded && font_index == run.font_index) return;
        if (open) close_text_run(content, run, x);
        run = TextRun{run.font, run.size, embedded, font_index, 0};
        open_text_run(content, run, operands, x);
        open = true;
    }

    // ASCII is always Helvetica and drawable, and taken a stretch at a time.
    void add_ascii(std::string_view stretch) {
        use_font(false, 0);
        add_helvetica_text(content, run, stretch);
    }

    void add(char32_t ch) {
        if (is_joiner(ch)) return;
        if (const auto glyph = find_embedded_glyph(ch)) {
            use_font(true, glyph->glyph.font_index);
            add_glyph(document, content, glyph->glyph, ch);
            // A drawn character is never a special space or invisible, so its glyph's
            // width is the one measure_text counts.
            run.units += glyph->width;
            return;
        }
        use_font(false, 0);
        add_helvetica_char(content, run, is_renderable_char(ch) ? ch : U'?');
    }

    void finish() {
        if (open) close_text_run(content, run, x);
    }
};

}  // namespace

bool is_renderable_char(char32_t ch) {
    if (ch < 0x80) return true;       // every ASCII code is its own WinAnsi byte
    if (find_glyph(ch)) return true;  // the one check that most text outside Latin-1 needs
    return is_special_space(ch) || is_invisible_char(ch) || to_winansi_byte(ch) != '?';
}

void pdfout_detail::append_text_line(PdfDocument& document, std::string& content, std::uint8_t font, double size,
                                     double x, double y, std::string_view text) {
    if (text.empty()) return;
    LineWriter writer{document, content, TextRun{font, size, false, 0, 0}, run_operands(size, y), x};
    // Plain ASCII has nothing to normalise or shape.
    if (is_ascii(text)) {
        writer.add_ascii(text);
        writer.finish();
        return;
    }
    bool right_to_left = false;
    const std::string line = normalise_line(text, right_to_left);
    if (right_to_left) {
        std::u32string chars;
        chars.reserve(line.size());
        for (std::size_t pos = 0; pos < line.size();) chars.push_back(next_code_point(line, pos));
        for (const char32_t ch : shape_chars(chars)) writer.add(ch);
    } else {
        for (std::size_t pos = 0; pos < line.size();) {
            if (const std::size_t ascii = ascii_stretch(line, pos); ascii > 0) {
                writer.add_ascii(std::string_view(line).substr(pos, ascii));
                pos += ascii;
            } else {
                writer.add(next_code_point(line, pos));
            }
        }
    }
    writer.finish();
}

std::string emit_text_line(PdfDocument& document, std::uint8_t font, double size, double x, double y,
                           std::string_view text) {
    std::string operators;
    pdfout_detail::append_text_line(document, operators, font, size, x, y, text);
    return operators;
}

}  // namespace brevane
