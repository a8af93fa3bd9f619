#pragma once
// Unicode 15.0 character properties from the generated tables.
#include <cstdint>
#include <string>
#include <string_view>

namespace brevane {

enum class GeneralCategory : std::uint8_t {
    Cn, Lu, Ll, Lt, Lm, Lo, Mn, Mc, Me, Nd, Nl, No, Pc, Pd, Ps, Pe, Pi, Pf, Po,
    Sm, Sc, Sk, So, Zs, Zl, Zp, Cc, Cf, Cs, Co,
};

// Cn for unassigned code points and values above U+10FFFF.
GeneralCategory general_category(char32_t cp);
bool is_alphabetic(char32_t cp);
bool is_letter(char32_t cp);   // Lu, Ll, Lt, Lm, Lo
bool is_mark(char32_t cp);     // Mn, Mc, Me
bool is_numeric(char32_t cp);  // Nd, Nl, No
bool is_alphanumeric(char32_t cp);  // Alphabetic or numeric

// Appends the full upper-case mapping of `cp` (one to three code points; `cp` itself
// when it has none): the simple mapping with the unconditional special casings.
void append_upper(std::u32string& out, char32_t cp);
// The full upper-case form of UTF-8 text; ill-formed bytes become U+FFFD.
std::string to_upper(std::string_view text);

}  // namespace brevane
