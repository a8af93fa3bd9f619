// Numbers in PDF syntax. std::to_chars never consults the locale, so 48.00 cannot
// become 48,00 on a host that writes decimal commas.
#include "numbers.h"

#include <charconv>
#include <cmath>

namespace brevane {
namespace {

// Below this, hundredths of a point fit an integer with room to spare, and the error of
// scaling by 100 is far smaller than kTieMargin.
constexpr double kFastCoordinateLimit = 1e9;
constexpr double kTieMargin = 1e-4;

}  // namespace

void append_coordinate(std::string& out, double value) {
    // Most coordinates lie on the page and are nowhere near a rounding tie: their digits
    // come from integer arithmetic. Anything else (signs, ties, huge values) goes
    // through to_chars, which rounds the exact binary value.
    if (value >= 0 && !std::signbit(value) && value < kFastCoordinateLimit) {
        const double hundredths = value * 100;
        const double whole = std::floor(hundredths);
        const double fraction = hundredths - whole;
        if (std::fabs(fraction - 0.5) > kTieMargin) {
            const auto rounded = static_cast<std::int64_t>(whole) + (fraction > 0.5 ? 1 : 0);
            const auto cents = static_cast<char>(rounded % 100);
            char buffer[24];  // below the limit: at most 9 digits, the point and 2 decimals
            char* end = std::to_chars(buffer, buffer + sizeof buffer, rounded / 100).ptr;
            *end++ = '.';
            *end++ = static_cast<char>('0' + cents / 10);
            *end++ = static_cast<char>('0' + cents % 10);
            out.append(buffer, end);
            return;
        }
    }
    char buffer[400];  // the widest double in fixed notation fits
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    out.append(buffer, result.ptr);
}

void append_font_size(std::string& out, double value) {
    // A whole size, the usual case, is its integer digits.
    if (value >= 0 && !std::signbit(value) && value < kFastCoordinateLimit && value == std::floor(value)) {
        append_integer(out, static_cast<std::int64_t>(value));
        return;
    }
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    out.append(buffer, result.ptr);
}

void append_integer(std::string& out, std::int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

}  // namespace brevane
