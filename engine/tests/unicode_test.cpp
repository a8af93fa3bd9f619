/*
 * Checks general categories and upper-case mappings against the output of a Python unicodedata
 * script, then spot-checks property flags, full upper-casing and white-space trimming on chosen
 * code points. The script is run through run_command, which goes through a shell and yields
 * standard output only on exit status 0. Each script line holds a hex code point, its category
 * name and the hex code points of its upper-case form.
 */
#include "unicode.h"

#include <gtest/gtest.h>

#include <sstream>

#include "character_data.h"
#include "test_support.h"

namespace brevane {
namespace {

// Indexed by the numeric value of GeneralCategory, so the order must match the enum's, with Cn at
// zero.
constexpr const char* kCategoryNames[] = {"Cn", "Lu", "Ll", "Lt", "Lm", "Lo", "Mn", "Mc", "Me", "Nd",
                                          "Nl", "No", "Pc", "Pd", "Ps", "Pe", "Pi", "Pf", "Po", "Sm",
                                          "Sc", "Sk", "So", "Zs", "Zl", "Zp", "Cc", "Cf", "Cs", "Co"};

// Python's unicodedata is an independent reader of the same data, one version older:
// compare every code point that both versions assign.
TEST(Unicode, AgreesWithPythonUnicodedata) {
    const auto reference = testing::run_command(
        "python3 '" + (testing::source_dir() / "engine/tests/unicode_reference.py").string() + "'");
    ASSERT_TRUE(reference) << "python3 failed";
    std::istringstream lines(*reference);
    std::string line;
    int compared = 0;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string cp_hex, category, upper_hex;
        fields >> cp_hex >> category;
        const auto cp = static_cast<char32_t>(std::stoul(cp_hex, nullptr, 16));
        // The skip uses this library's own category, so only points it leaves unassigned are
        // passed over, and the upper-case fields of those lines are never read.
        if (general_category(cp) == GeneralCategory::Cn) continue;  // assigned after Python's version
        std::u32string expected_upper;
        while (fields >> upper_hex) expected_upper.push_back(static_cast<char32_t>(std::stoul(upper_hex, nullptr, 16)));
        std::u32string upper;
        append_upper(upper, cp);
        ASSERT_EQ(kCategoryNames[static_cast<int>(general_category(cp))], category) << cp_hex;
        ASSERT_EQ(upper, expected_upper) << cp_hex;
        ++compared;
    }
    // A floor on the compared count catches a script that prints little or nothing yet exits with
    // 0.
    EXPECT_GT(compared, 280000);
}

TEST(Unicode, Properties) {
    // Rows sit where a property starts or stops, such as tab through carriage return, or where two
    // properties part, such as a mark that is still Alphabetic.
    const struct { char32_t cp; bool white_space, alphabetic, numeric; const char* why; } cases[] = {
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
    EXPECT_EQ(to_upper("stra\xC3\x9F" "e"), "STRASSE");
    EXPECT_EQ(to_upper("\xEF\xAC\x81"), "FI") << "ligature fi";
    EXPECT_EQ(to_upper("\xC4\xB1"), "I") << "dotless i";
    EXPECT_EQ(to_upper("a\xFF"), "A\xEF\xBF\xBD");
    // Trimming follows White_Space, so ideographic space and next line go while a zero-width space
    // stays.
    EXPECT_EQ(trim_white_space("\xE3\x80\x80 x y\t\xC2\x85"), "x y");
    EXPECT_EQ(trim_white_space("  "), "");
    EXPECT_EQ(trim_white_space("x\xE2\x80\x8B"), "x\xE2\x80\x8B") << "zero-width space stays";
}

}  // namespace
}  // namespace brevane
