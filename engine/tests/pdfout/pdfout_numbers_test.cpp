// Numbers in PDF syntax, checked against std::to_chars, which rounds the exact binary value.
#include "numbers.h"
#include "pdfout.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <random>

namespace brevane {
namespace {

// A negative precision selects to_chars' shortest round-trip fixed form, which the font-size
// checks use; otherwise the exact binary value is rounded to that many decimals. 400 characters
// hold any fixed double, since the integer part has at most 309 digits.
std::string to_chars_fixed(double value, int precision) {
    char buffer[400];
    const auto result = precision < 0
                            ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
                            : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    return std::string(buffer, result.ptr);
}

std::string coordinate(double value) {
    std::string out;
    append_coordinate(out, value);
    return out;
}

std::string font_size(double value) {
    std::string out;
    append_font_size(out, value);
    return out;
}

// Each case must match both its literal and to_chars. So the literals are exact roundings of the
// stored binary value, with exact ties going to the even digit.
TEST(AppendCoordinate, Cases) {
    const struct {
        double value;
        std::string_view out, why;
    } cases[] = {
        {48, "48.00", "whole"},
        {0, "0.00", "zero"},
        {-0.0, "-0.00", "negative zero keeps its sign"},
        {-0.001, "-0.00", "a small negative rounds to signed zero"},
        {595.28, "595.28", "page width"},
        {793.89 - 13, "780.89", "a baseline after one line advance"},
        {0.125, "0.12", "an exact tie rounds to even"},
        {0.375, "0.38", "an exact tie rounds to even"},
        {1.005, "1.00", "1.005 is stored just below the tie"},
        {2.675, "2.67", "2.675 is stored just below the tie"},
        {1e12 + 0.5, "1000000000000.50", "beyond the integer path"},
        {-12.345, "-12.35", "negative (stored just above the tie in magnitude)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(coordinate(c.value), c.out);
        EXPECT_EQ(coordinate(c.value), to_chars_fixed(c.value, 2));
    }
}

// Values across and beyond the page, and sums of line advances and text widths like
// those the layout produces, all digit for digit as to_chars writes them.
TEST(AppendCoordinate, AgreesWithToChars) {
    // Seed 7 keeps the 200 000 rounds repeatable. Each round tries five values: uniform over 0 to
    // 1000, thousandths, 48 plus hundredths up to 10048, the baseline 793.89 − 13k for k up to 59,
    // and multiples of 0.005, many of which are exact ties.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> page(0, 1000);
    std::uniform_int_distribution<int> thousandths(0, 1'000'000);
    for (int i = 0; i < 200'000; ++i) {
        const double values[] = {page(random), thousandths(random) / 1000.0, 48 + thousandths(random) * 10 / 1000.0,
                                 793.89 - 13 * (i % 60), thousandths(random) / 200.0};
        for (const double value : values) ASSERT_EQ(coordinate(value), to_chars_fixed(value, 2)) << value;
    }
}

// Font sizes use the shortest form that reads back as the same double, with no point or trailing
// zeros for whole values, matching to_chars without a precision.
TEST(AppendFontSize, Cases) {
    const struct {
        double value;
        std::string_view out, why;
    } cases[] = {
        {10, "10", "whole"},
        {9.5, "9.5", "shortest form"},
        {0.1, "0.1", "shortest form, not the binary expansion"},
        {0, "0", "zero"},
        {-0.0, "-0", "negative zero keeps its sign"},
        {1e10, "10000000000", "beyond the integer path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(font_size(c.value), c.out);
        EXPECT_EQ(font_size(c.value), to_chars_fixed(c.value, -1));
    }
}

}  // namespace
}  // namespace brevane
