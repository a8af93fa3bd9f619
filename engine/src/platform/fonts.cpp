// The two TrueType files as spans. The assembler file (fonts.S)
// defines the start and end symbols in the object format of the target.
#include "platform.h"

extern "C" {
extern const std::uint8_t brevane_font_dejavu_sans[];
extern const std::uint8_t brevane_font_dejavu_sans_end[];
extern const std::uint8_t brevane_font_droid_sans_fallback[];
extern const std::uint8_t brevane_font_droid_sans_fallback_end[];
}

namespace brevane {

std::span<const std::uint8_t> dejavu_sans_ttf() { return {brevane_font_dejavu_sans, brevane_font_dejavu_sans_end}; }

std::span<const std::uint8_t> droid_sans_fallback_ttf() {
    return {brevane_font_droid_sans_fallback, brevane_font_droid_sans_fallback_end};
}

}  // namespace brevane
