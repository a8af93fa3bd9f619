#pragma once
// TrueType readers. Every read is checked against the data: missing tables, a zero
// unitsPerEm, truncated data or an id beyond a table give nothing.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace brevane {

// The glyph of `code_point` from the cmap (format 12, else format 4); may be 0.
std::optional<std::uint16_t> font_glyph_for_char(std::span<const std::uint8_t> font, std::uint32_t code_point);
// font_glyph_for_char of every code point from `first` to `last`, reading the cmap once.
std::vector<std::optional<std::uint16_t>> font_glyphs_for_range(std::span<const std::uint8_t> font, std::uint32_t first,
                                                                std::uint32_t last);
// Advance width in thousandths of an em, halves rounded upwards.
std::optional<std::uint16_t> glyph_advance(std::span<const std::uint8_t> font, std::uint16_t glyph_id);
// yMax of the glyph's outline in font units; nothing for a glyph without outline.
std::optional<std::int16_t> glyph_top(std::span<const std::uint8_t> font, std::uint16_t glyph_id);

// The numbers of a font descriptor, in thousandths of an em.
struct FontDescriptorMetrics {
    std::array<std::int32_t, 4> bbox{-1000, -300, 2000, 1000};  // xMin yMin xMax yMax
    std::int32_t ascent = 1000;
    std::int32_t descent = -300;
    std::int32_t cap_height = 700;
};
// Read from 'head', 'hhea' and 'OS/2' (or the "H" glyph); the defaults above when
// those tables cannot be read.
FontDescriptorMetrics read_descriptor_metrics(std::span<const std::uint8_t> font);

}  // namespace brevane
