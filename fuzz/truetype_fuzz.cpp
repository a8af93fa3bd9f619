// The TrueType readers on arbitrary font bytes: no read past the end, and the index
// behind find_glyph is not involved (it reads only the embedded fonts).
#include <cstdint>
#include <span>

#include "fonts.h"
#include "pdfout.h"
#include "truetype.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> font(data, size);
    for (const std::uint32_t code_point : {0x41u, 0x4E2Du, 0x1F600u, 0xFFFFu}) {
        if (const auto glyph = brevane::font_glyph_for_char(font, code_point)) {
            (void)brevane::glyph_advance(font, *glyph);
            (void)brevane::glyph_top(font, *glyph);
        }
    }
    (void)brevane::glyph_advance(font, 65535);
    (void)brevane::glyph_top(font, 1);
    (void)brevane::read_descriptor_metrics(font);
    return 0;
}
