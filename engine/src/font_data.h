#pragma once
// The bytes of the two TrueType files that the engine embeds, linked in at build time.
#include <cstdint>
#include <span>

namespace brevane {

// DejaVu Sans 2.37: Latin, Greek, Cyrillic, Arabic and further alphabetic scripts.
std::span<const std::uint8_t> dejavu_sans_ttf();
// Droid Sans Fallback 2.55b: Chinese, Japanese and Korean.
std::span<const std::uint8_t> droid_sans_fallback_ttf();

}  // namespace brevane
