#pragma once
// Text runs in a page's content, written straight into it as their characters come, so
// that a line is decoded and each of its characters looked up once however many runs it
// breaks into; and finished pages.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fonts.h"
#include "pdfout.h"

namespace brevane {

// Appends one text object drawing `run` at (x, y), then advances `x` by its width and
// empties `run`. Helvetica runs (`embedded` false) use resource /F`font`; embedded runs
// use font `font_index` (0 or 1), draw glyph ids and record them in `used_glyphs`
// (characters without a glyph are skipped). An empty run writes nothing.
void write_text_run(PdfDocument& document, std::string& content, std::string& run, std::uint8_t font, double size,
                    double& x, double y, bool embedded, std::uint8_t font_index);

// Stores `content` as a content stream and adds an A4 /Page that draws it with the
// image XObjects `images`; leaves both empty. Empty content writes nothing.
void finish_page(PdfDocument& document, std::string& content, std::vector<std::uint64_t>& images);

namespace pdfout_detail {

// A text object open in a page's content: in Helvetica face `font`, or in embedded font
// `font_index` when `embedded`; `units` is the width of what it draws so far.
struct TextRun {
    std::uint8_t font = kHelveticaFontNumber;
    double size = 0;
    bool embedded = false;
    std::uint8_t font_index = 0;
    std::uint64_t units = 0;
};

// The operands of a run's opening operators before and after its x position: the
// font size and the baseline, the same for every run of a line.
struct RunOperands {
    std::string before_x;  // " 10 Tf "
    std::string after_x;   // " 700.00 Td "
};
RunOperands run_operands(double size, double y);

// Appends the run's opening operators with the pen at x on the operands' baseline.
void open_text_run(std::string& content, const TextRun& run, const RunOperands& operands, double x);
// Appends `ch` to an open Helvetica run as its Windows-1252 byte or '?', and its width.
void add_helvetica_char(std::string& content, TextRun& run, char32_t ch);
// Appends UTF-8 `text` to an open Helvetica run, as add_helvetica_char of each character.
void add_helvetica_text(std::string& content, TextRun& run, std::string_view text);
// Appends `glyph` to an open embedded run and records it in `used_glyphs` with the
// character `ch` that drew it, unless a character drew it before; the caller adds the width.
void add_glyph(PdfDocument& document, std::string& content, FontGlyph glyph, char32_t ch);
// Appends the run's closing operators and moves `x` past the run.
void close_text_run(std::string& content, const TextRun& run, double& x);

}  // namespace pdfout_detail
}  // namespace brevane
