#pragma once
// How the shaped Arabic letters join their neighbours, and their presentation forms.
#include <cstdint>
#include <optional>

namespace brevane {

enum class JoiningType : std::uint8_t { U, R, D, C, T };

struct ArabicLetter {
    JoiningType joining;     // U, R or D
    char32_t isolated_form;  // final +1; for D initial +2 and medial +3
};

// The joining class and isolated presentation form of one of the 42 shaped Arabic
// letters; nullopt for every other character.
std::optional<ArabicLetter> lookup_arabic_joining(char32_t ch);

}  // namespace brevane
