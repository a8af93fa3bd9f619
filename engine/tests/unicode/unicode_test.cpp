/*
 * Spot-checks Unicode properties and text functions on chosen code points: White_Space, Alphabetic
 * and numeric flags, general category for a recent script and past the code space, full
 * upper-casing that can lengthen text, and trimming of Unicode white space from both ends.
 */
#include "unicode.h"

#include <gtest/gtest.h>

#include <sstream>

#include "character_data.h"
#include "test_support.h"
#include "white_space.h"

namespace brevane {
namespace {

TEST(Unicode, Properties) {
    const struct {
        char32_t cp;
        // Rows sit where a property starts or stops, such as tab through carriage return, or where
        // two properties part, such as a mark that is still Alphabetic.
        bool white_space, alphabetic, numeric;
        const char* why;
    } cases[] = {
        {U' ', true, false, false, "space"},
        {U'\t', true, false, false, "tab, first of the ASCII controls that are White_Space"},
        {U'\r', true, false, false, "carriage return, last of them"},
        {0x1C, false, false, false, "file separator is not White_Space"},
        {0x85, true, false, false, "next line is White_Space"},
        {0x200B, false, false, false, "zero-width space is not White_Space"},
        {0x3000, true, false, false, "ideographic space"},
        {U'a', false, true, false, "letter"},
        {0x0345, false, true, false, "combining ypogegrammeni is Alphabetic but a mark"},
        {0x2160, false, true, true, "Roman numeral one is Alphabetic and Nl"},
        {0x00B2, false, false, true, "superscript two is No"},
        {0x0663, false, false, true, "Arabic-Indic digit three is Nd"},
        {0x1F600, false, false, false, "emoji"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(is_white_space(c.cp), c.white_space);
        EXPECT_EQ(is_alphabetic(c.cp), c.alphabetic);
        EXPECT_EQ(is_numeric(c.cp), c.numeric);
    }
    EXPECT_EQ(general_category(0x11F00), GeneralCategory::Mn) << "Kawi, new in 15.0";
    // 0x110000 lies past the last code point and must map to Cn rather than fail.
    EXPECT_EQ(general_category(0x110000), GeneralCategory::Cn);
}

TEST(Unicode, UpperAndTrim) {
    // Full upper-casing can map one character to several, so the sharp s becomes SS and the text
    // grows; an invalid byte becomes the replacement character.
    EXPECT_EQ(to_upper("stra\xC3\x9F"
                       "e"),
              "STRASSE");
    EXPECT_EQ(to_upper("\xEF\xAC\x81"), "FI") << "ligature fi";
    EXPECT_EQ(to_upper("\xC4\xB1"), "I") << "dotless i";
    EXPECT_EQ(to_upper("a\xFF"), "A\xEF\xBF\xBD");
    // Trimming follows White_Space, so ideographic space and next line are removed from the ends
    // while a zero-width space is kept.
    EXPECT_EQ(trim_white_space("\xE3\x80\x80 x y\t\xC2\x85"), "x y");
    EXPECT_EQ(trim_white_space("  "), "");
    EXPECT_EQ(trim_white_space("x\xE2\x80\x8B"), "x\xE2\x80\x8B") << "zero-width space stays";
}

}  // namespace
}  // namespace brevane
