#pragma once
// Measuring text in the fonts pages draw with, and wrapping it into lines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brevane {

// Spaces other than U+0020 (no-break, the U+2000 block, narrow, medium, ideographic):
// measured and drawn as a plain space.
bool is_special_space(char32_t ch);
// Invisible characters (soft hyphen, zero-width and direction marks, word joiners, byte
// order mark): measured as nothing and never drawn.
bool is_invisible_char(char32_t ch);

// Width in points of UTF-8 `text` at `size`: Helvetica (font 3) or Helvetica-Bold
// (font 4) metrics for Windows-1252 characters, the embedded fonts' own advances for
// theirs, zero for invisible format characters. Never fails.
double measure_text(std::uint8_t font, std::string_view text, double size);

// Greedy lines of at most `width` points (Helvetica at size 10), split at U+0020 only; a
// word too wide for a line is cut at character boundaries. At least one line; linear
// in the text.
std::vector<std::string> wrap_text(std::string_view text, double width);

namespace pdfout_detail {

// Width in thousandths of an em of one character as measure_text counts it in Helvetica
// face `font` (3 or 4).
std::uint32_t char_width_units(std::uint8_t font, char32_t ch);

// measure_text's width in thousandths of an em.
std::uint64_t text_width_units(std::uint8_t font, std::string_view text);

// A width in thousandths of an em as points at font size `size` (points).
inline double units_to_points(std::uint64_t units, double size) { return size * static_cast<double>(units) / 1000; }

// wrap_text's lines as views into `text`.
std::vector<std::string_view> wrap_text_views(std::string_view text, double width);

}  // namespace pdfout_detail
}  // namespace brevane
