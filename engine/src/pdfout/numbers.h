#pragma once
// Numbers in content streams and objects; never affected by the host locale.
#include <cstdint>
#include <string>

namespace brevane {

// Fixed point with exactly two decimals, correctly rounded (48 gives 48.00).
void append_coordinate(std::string& out, double value);
// The shortest form that reads back as `value`, without exponent (10 gives 10, 9.5 gives 9.5).
void append_font_size(std::string& out, double value);
// Its decimal digits, with a leading '-' when negative (-7 gives -7); every value fits.
void append_integer(std::string& out, std::int64_t value);

}  // namespace brevane
