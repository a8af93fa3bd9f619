#pragma once
// Character data below the module's public questions: the general category, marks and
// the full upper-case mapping of one character.
#include <cstdint>
#include <string>

namespace brevane {

enum class GeneralCategory : std::uint8_t {
    Cn,
    Lu,
    Ll,
    Lt,
    Lm,
    Lo,
    Mn,
    Mc,
    Me,
    Nd,
    Nl,
    No,
    Pc,
    Pd,
    Ps,
    Pe,
    Pi,
    Pf,
    Po,
    Sm,
    Sc,
    Sk,
    So,
    Zs,
    Zl,
    Zp,
    Cc,
    Cf,
    Cs,
    Co,
};

// Cn for unassigned code points and values above U+10FFFF.
GeneralCategory general_category(char32_t cp);
bool is_mark(char32_t cp);  // Mn, Mc, Me

// Appends the full upper-case mapping of `cp` (one to three code points; `cp` itself
// when it has none): the simple mapping with the unconditional special casings.
void append_upper(std::u32string& out, char32_t cp);

}  // namespace brevane
