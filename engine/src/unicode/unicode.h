#pragma once
// Unicode 15.0 character properties from the generated tables.
#include <string>
#include <string_view>

namespace brevane {

// Whether `cp` has the Alphabetic property, or a Number category (Nd, Nl, No); false for
// a value that is no code point.
bool is_alphabetic(char32_t cp);
bool is_numeric(char32_t cp);

// The full upper-case form of UTF-8 text; ill-formed bytes become U+FFFD.
std::string to_upper(std::string_view text);

}  // namespace brevane
