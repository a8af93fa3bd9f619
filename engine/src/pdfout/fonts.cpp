// The two embedded fonts, and which of them sets a character.
#include "fonts.h"

#include <memory>

#include "platform.h"
#include "truetype.h"
#include "winansi.h"

namespace brevane {
namespace {

struct Block {
    char32_t first;
    char32_t last;
};

// The only characters set in each font, although both cover more.
constexpr Block kDejaVuBlocks[] = {
    {0x0100, 0x024F}, {0x0370, 0x052F}, {0x0590, 0x05FF}, {0x0600, 0x06FF},
    {0x0750, 0x077F}, {0x1E00, 0x1EFF}, {0xFB50, 0xFDFF}, {0xFE70, 0xFEFF},
};
constexpr Block kDroidBlocks[] = {
    {0x1100, 0x11FF}, {0x2E80, 0x2FDF}, {0x3000, 0x303F}, {0x3040, 0x30FF}, {0x3100, 0x312F}, {0x3130, 0x318F},
    {0x31F0, 0x31FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xAC00, 0xD7AF}, {0xF900, 0xFAFF}, {0xFF00, 0xFFEF},
};
constexpr std::span<const Block> kFontBlocks[] = {kDejaVuBlocks, kDroidBlocks};
constexpr char32_t kIndexSize = 0x10000;  // every block lies in the Basic Multilingual Plane

struct IndexedChar {
    std::uint16_t glyph_id = 0;  // 0: not set in an embedded font
    std::uint16_t width = 0;     // thousandths of an em
    std::uint8_t font_index = 0;
};

// Reading the cmap afresh for every character would scan tens of thousands of entries
// per lookup; the fonts are constant, so each character is resolved once.
std::unique_ptr<IndexedChar[]> build_char_index() {
    auto index = std::make_unique<IndexedChar[]>(kIndexSize);
    const auto& fonts = embedded_fonts();
    for (std::uint8_t font_index = 0; font_index < fonts.size(); ++font_index) {
        const EmbeddedFont& font = fonts[font_index];
        for (const Block& block : kFontBlocks[font_index]) {
            const auto glyphs = font_glyphs_for_range(font.data, block.first, block.last);
            for (char32_t ch = block.first; ch <= block.last; ++ch) {
                const auto glyph = glyphs[ch - block.first];
                if (to_winansi_byte(ch) != '?' || !glyph || *glyph == 0) continue;  // Helvetica's, or not covered
                index[ch] = {*glyph, glyph_advance(font.data, *glyph).value_or(font.default_width), font_index};
            }
        }
    }
    return index;
}

const IndexedChar* indexed_char(char32_t ch) {
    // Latin-1 lies below every block: text without other characters never builds the index.
    if (ch < kDejaVuBlocks[0].first) return nullptr;
    static const std::unique_ptr<IndexedChar[]> index = build_char_index();
    if (ch >= kIndexSize || index[ch].glyph_id == 0) return nullptr;
    return &index[ch];
}

}  // namespace

const std::array<EmbeddedFont, kEmbeddedFontCount>& embedded_fonts() {
    static const std::array<EmbeddedFont, kEmbeddedFontCount> fonts = {{
        {dejavu_sans_ttf(), "DejaVuSans", "F9", embedded_font_first_object(0), 600},
        {droid_sans_fallback_ttf(), "DroidSansFallback", "F10", embedded_font_first_object(1), 1000},
    }};
    return fonts;
}

std::optional<FontGlyph> find_glyph(char32_t ch) {
    const IndexedChar* entry = indexed_char(ch);
    if (entry == nullptr) return std::nullopt;
    return FontGlyph{entry->font_index, entry->glyph_id};
}

std::optional<std::uint16_t> embedded_char_width(char32_t ch) {
    const IndexedChar* entry = indexed_char(ch);
    if (entry == nullptr) return std::nullopt;
    return entry->width;
}

std::optional<pdfout_detail::EmbeddedGlyph> pdfout_detail::find_embedded_glyph(char32_t ch) {
    const IndexedChar* entry = indexed_char(ch);
    if (entry == nullptr) return std::nullopt;
    return EmbeddedGlyph{{entry->font_index, entry->glyph_id}, entry->width};
}

}  // namespace brevane
