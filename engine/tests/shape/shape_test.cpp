/*
 * Checks shape_line, which turns a UTF-8 line in logical order into one in visual order, with
 * Arabic letters replaced by their contextual presentation forms and Hebrew reordered unshaped. A
 * table of cases covers joining, ligatures, marks, numbers, mixed directions and mirrored
 * brackets. A second test feeds it empty, ill-formed and very long input. Each result is decoded
 * with utf32 and compared code point by code point.
 */
#include "shape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "code_points.h"
#include "test_support.h"
#include "unicode.h"
#include "utf8.h"

namespace brevane {
namespace {

using testing::utf8;

// Decodes UTF-8 one code point at a time; the loop relies on next_code_point moving pos forward on
// every call.
std::u32string utf32(std::string_view text) {
    std::u32string out;
    for (std::size_t pos = 0; pos < text.size();) out.push_back(next_code_point(text, pos));
    return out;
}

// Each case gives the logical input, the expected visual output and the reason, which SCOPED_TRACE
// prints when a case fails.
TEST(ShapeLine, Cases) {
    const struct {
        std::u32string_view in, out;
        std::string_view why;
    } cases[] = {
        {U"Hello, (world) 1,000", U"Hello, (world) 1,000", "no right-to-left character: unchanged"},
        {U"\u0663\u0664 \u06F5", U"\u0663\u0664 \u06F5", "Arabic-Indic digits alone are not right-to-left"},
        {U"\u0628", U"\uFE8F", "beh alone is isolated"},
        {U"\u0628\u0628", U"\uFE90\uFE91", "initial then final, drawn right to left"},
        {U"\u0628\u0628\u0628", U"\uFE90\uFE92\uFE91", "medial between two joiners"},
        {U"\u0628\u0621", U"\uFE80\uFE8F", "hamza does not join: beh stays isolated"},
        {U"\u0628\u0671\u0628", U"\uFE8F\u0671\uFE8F", "letters outside the table do not join"},
        {U"\u0628\u0649", U"\uFEF0\uFE91", "alef maksura takes its final form"},
        {U"\u0649\u0628", U"\uFE8F\uFEEF", "alef maksura is right-joining: never initial"},
        {U"\u0628\u0640\u0628", U"\uFE90\u0640\uFE91", "both behs join the tatweel, which is unchanged"},
        {U"\u0644\u0627", U"\uFEFB", "lam alef ligature, isolated"},
        {U"\u0628\u0644\u0627", U"\uFEFC\uFE91", "lam alef after a dual-joining letter is final"},
        {U"\u0644\u0622\u0644\u0623\u0644\u0625", U"\uFEF9\uFEF7\uFEF5", "the madda and hamza ligatures"},
        {U"\u0644\u064E\u0627", U"\u064E\uFEFB", "the ligature forms across a mark"},
        {U"\u0644\u0627\u0628", U"\uFE8F\uFEFB", "the ligature never joins the letter after it"},
        {U"\u0644 \u0627", U"\uFE8D \uFEDD", "lam, space, alef: no ligature"},
        {U"\u0628\u0651\u0628", U"\uFE90\u0651\uFE91", "a mark is transparent and drawn just before its base"},
        {U"\u064E\u0628", U"\uFE8F\u064E", "a mark that starts the line has no base"},
        {U"\u0628\u200D", U"\u200D\uFE91", "zero-width joiner is join-causing"},
        {U"\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645", U"\uFEE2\uFEEB\uFE8D\uFEEE\uFEA7\u200C\uFBFD\uFEE3",
         "zero-width non-joiner keeps a Persian word apart"},
        {U"\u05E9\u05B8\u05C1\u05DC\u05D5\u05B9\u05DD", U"\u05DD\u05B9\u05D5\u05DC\u05C1\u05B8\u05E9",
         "Hebrew is reordered unshaped, points just before their letters"},
        {U"\u0628 e\u0301", U"e\u0301 \uFE8F", "a mark on Latin text keeps following its letter"},
        {U"\u0628 123", U"123 \uFE8F", "a number keeps its digit order"},
        {U"\u0628 1,000", U"000,1 \uFE8F", "a separator splits the number into groups that swap"},
        {U"abc \u0628\u0628 def", U"abc \uFE90\uFE91 def", "left-to-right line: only the Arabic word turns"},
        {U"\u0628\u0628 abc", U"abc \uFE90\uFE91", "right-to-left line: the Latin word keeps its order"},
        {U"\u0628 abc 12", U"abc 12 \uFE8F", "a number after Latin text stays with it"},
        {U"(\u0628) <\u0628>", U"<\uFE8F> (\uFE8F)", "brackets are mirrored in right-to-left text"},
        {U"\u0628\u00AB\u2039", U"\u203A\u00BB\uFE8F", "guillemets are mirrored"},
        {U"\u202B\u0628", U"\uFE8F\u202B", "embedding controls are mere neutrals"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Inputs are built from UTF-32 literals, encoded to UTF-8 for shape_line, and its output
        // decoded back to UTF-32.
        EXPECT_EQ(utf32(shape_line(utf8(c.in))), c.out);
    }
}

TEST(ShapeLine, HostileInput) {
    EXPECT_EQ(shape_line(""), "");
    // With no right-to-left character the bytes come back untouched, ill-formed ones included, so
    // this compares raw bytes rather than decoding them.
    EXPECT_EQ(shape_line("\xFF\x80 abc"), "\xFF\x80 abc") << "no right-to-left character: bytes unchanged";
    // The output is reversed, so the replacement for the trailing bad byte comes out first, ahead
    // of the isolated letter.
    EXPECT_EQ(utf32(shape_line("\xD8\xA8\xFF")), U"\uFFFD\uFE8F") << "ill-formed bytes become U+FFFD";

    const std::u32string marks(100000, U'\u064E');
    const std::u32string long_line = U"\u0644" + marks + U"\u0627";
    // 100,000 marks sit between lam and alef; as in the one-mark case, all of them come out ahead
    // of a single lam-alef ligature.
    EXPECT_EQ(utf32(shape_line(utf8(long_line))), marks + U"\uFEFB") << "long runs of marks stay linear";
}

}  // namespace
}  // namespace brevane
