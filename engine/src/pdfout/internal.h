#pragma once
// Helpers shared by the files of the pdfout module: a text run written straight into a
// page's content as its characters come, so that a line is decoded and each of its
// characters looked up once, however many runs it breaks into.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdfout.h"

namespace brevane::pdfout_detail {

// Width in thousandths of an em of one character as measure_text counts it in Helvetica
// face `font` (3 or 4).
std::uint32_t char_width_units(std::uint8_t font, char32_t ch);

// measure_text's width in thousandths of an em.
std::uint64_t text_width_units(std::uint8_t font, std::string_view text);

// find_glyph and embedded_char_width of `ch` in one lookup.
struct EmbeddedGlyph {
    FontGlyph glyph;
    std::uint16_t width = 0;  // thousandths of an em
};
std::optional<EmbeddedGlyph> find_embedded_glyph(char32_t ch);

inline double units_to_points(std::uint64_t units, double size) { return size * static_cast<double>(units) / 1000; }

// wrap_text's lines as views into `text`.
std::vector<std::string_view> wrap_text_views(std::string_view text, double width);

// Appends escape_pdf_string(text) to `out`.
void append_escaped_pdf_string(std::string& out, std::string_view text);
// Appends Windows-1252 byte `b` as a literal string holds it: ( ) \ escaped, bytes
// outside 0x20-0x7E as three octal digits.
void append_escaped_byte(std::string& out, std::uint8_t b);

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

// emit_text_line's operators, appended to `content`.
void append_text_line(PdfDocument& document, std::string& content, std::uint8_t font, double size, double x, double y,
                      std::string_view text);

}  // namespace brevane::pdfout_detail
