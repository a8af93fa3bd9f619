#pragma once
// The fonts pages draw with: the fixed objects that hold them, the two embedded
// TrueType fonts, and which of them sets a character.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "pdfout.h"

namespace brevane {

// Every document holds the font objects at fixed numbers, so that every page names the
// same ones: the Helvetica faces (their font numbers are their object numbers and page
// resources /F3 and /F4), then five objects for each embedded font, the last of which is
// the Type0 font that pages name (Helvetica until the document draws with the font).
inline constexpr std::uint8_t kHelveticaFontNumber = 3;
inline constexpr std::uint8_t kHelveticaBoldFontNumber = 4;
inline constexpr std::size_t kEmbeddedFontCount = 2;
inline constexpr std::uint64_t kEmbeddedFontObjectCount = 5;  // file, descriptor, CID font, ToUnicode, Type0

// The first of the five object numbers of embedded font `font_index` (below
// kEmbeddedFontCount), and its Type0 font, the last of them.
constexpr std::uint64_t embedded_font_first_object(std::size_t font_index) {
    return kHelveticaBoldFontNumber + 1 + font_index * kEmbeddedFontObjectCount;
}
constexpr std::uint64_t embedded_type0_object(std::size_t font_index) {
    return embedded_font_first_object(font_index) + kEmbeddedFontObjectCount - 1;
}
inline constexpr std::uint64_t kFixedObjectCount = embedded_type0_object(kEmbeddedFontCount - 1);

struct EmbeddedFont {
    std::span<const std::uint8_t> data;  // the whole font file
    std::string_view base_font;          // /BaseFont name
    std::string_view resource;           // page resource of its Type0 font
    std::uint64_t first_object = 0;      // first of its fixed object slots
    std::uint16_t default_width = 0;     // /DW, and the width of a glyph whose advance cannot be read
};

// Entry 0 DejaVu Sans, entry 1 Droid Sans Fallback.
const std::array<EmbeddedFont, kEmbeddedFontCount>& embedded_fonts();

// The embedded font and glyph for `ch`: only characters outside Windows-1252 that lie in
// one of the fonts' Unicode blocks and have a glyph other than 0 there; else nothing.
std::optional<FontGlyph> find_glyph(char32_t ch);
// The width in thousandths of an em of a character that find_glyph places in an embedded
// font: its glyph's advance, or the font's default width; nothing for other characters.
std::optional<std::uint16_t> embedded_char_width(char32_t ch);

namespace pdfout_detail {

// find_glyph and embedded_char_width of `ch` in one lookup.
struct EmbeddedGlyph {
    FontGlyph glyph;
    std::uint16_t width = 0;  // thousandths of an em
};
std::optional<EmbeddedGlyph> find_embedded_glyph(char32_t ch);

}  // namespace pdfout_detail
}  // namespace brevane
