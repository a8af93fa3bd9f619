/*
 * Compares each code point's general category and full upper-case mapping with the output of a
 * Python script that uses unicodedata, run through tool_output with no shell. Each output line
 * holds a hex code point, a category name and zero or more hex code points of its upper-case form.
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
    const auto reference =
        testing::tool_output({"python3", (testing::source_dir() / "engine/tests/unicode_reference.py").string()});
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
        // passed over.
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

}  // namespace
}  // namespace brevane
