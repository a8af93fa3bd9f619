/*
 * Checks the ASCII-only character helpers with table-driven cases: class tests and case mapping at
 * the edge of each range, case-insensitive suffix matching, and trimming a given character or
 * angle brackets from both ends. Each row carries a reason that SCOPED_TRACE attaches to any
 * failure, so a failing row names itself. Bytes at or above 0x80 must be neither letter nor digit
 * and must keep their case, even where char is signed.
 */
#include "ascii.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

TEST(AsciiClasses, Boundaries) {
    // Each of A–Z, a–z and 0–9 has its first and last member and both neighbours, so an off-by-one
    // in any range test fails on one named row.
    const struct {
        char c;
        bool letter, digit;
        char lower, upper;
        std::string_view why;
    } cases[] = {
        {'@', false, false, '@', '@', "before A"},
        {'A', true, false, 'a', 'A', "first upper-case letter"},
        {'Z', true, false, 'z', 'Z', "last upper-case letter"},
        {'[', false, false, '[', '[', "after Z"},
        {'`', false, false, '`', '`', "before a"},
        {'a', true, false, 'a', 'A', "first lower-case letter"},
        {'z', true, false, 'z', 'Z', "last lower-case letter"},
        {'{', false, false, '{', '{', "after z"},
        {'/', false, false, '/', '/', "before 0"},
        {'0', false, true, '0', '0', "first digit"},
        {'9', false, true, '9', '9', "last digit"},
        {':', false, false, ':', ':', "after 9"},
        {'\xC3', false, false, '\xC3', '\xC3', "a UTF-8 lead byte, negative as char"},
        {'\xE9', false, false, '\xE9', '\xE9', "Latin-1 e acute is no ASCII letter and keeps its case"},
        {'\0', false, false, '\0', '\0', "NUL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(is_ascii_letter(c.c), c.letter);
        EXPECT_EQ(is_ascii_digit(c.c), c.digit);
        // Alnum has no column of its own; it must equal the union of the letter and digit results.
        EXPECT_EQ(is_ascii_alnum(c.c), c.letter || c.digit);
        EXPECT_EQ(ascii_lower(c.c), c.lower);
        EXPECT_EQ(ascii_upper(c.c), c.upper);
    }
}

// An empty suffix matches any text, and a text shorter than the suffix never matches.
TEST(EndsWithIgnoringAsciiCase, Cases) {
    const struct {
        std::string_view text, suffix;
        bool ends;
        std::string_view why;
    } cases[] = {
        {"report.pdf", ".pdf", true, "same case"},
        {"REPORT.PdF", ".pdf", true, "any letter case"},
        {".pdf", ".PDF", true, "the whole text"},
        {"pdf", ".pdf", false, "shorter than the suffix"},
        {"report.pdf ", ".pdf", false, "a trailing space"},
        {"report.pd\xC6\x92", ".pdf", false, "a non-ASCII letter is not folded"},
        {"x", "", true, "the empty suffix"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(ends_with_ignoring_ascii_case(c.text, c.suffix), c.ends);
    }
}

TEST(TrimChar, Cases) {
    // Trimming removes every repeat of the character at each end and stops at the first other one,
    // so in " \"a\" " the outer spaces shield the quotes.
    const struct {
        std::string_view in, out, why;
    } cases[] = {
        {"\"\"John\"", "John", "every quote at both ends"},
        {"\"a\"b\"", "a\"b", "a quote inside stays"},
        {"\"\"", "", "only quotes"},
        {" \"a\" ", " \"a\" ", "nothing else is trimmed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(trim_char(c.in, '"'), c.out);
    }
}

TEST(TrimAngleBrackets, Cases) {
    // Either bracket is removed from either end in any order, so "><a<b><" becomes "a<b".
    const struct {
        std::string_view in, out, why;
    } cases[] = {
        {"<<a>>", "a", "doubled"},
        {"a>", "a", "one end only"},
        {"><a<b><", "a<b", "any mix at the ends, inner ones stay"},
        {"<>", "", "only brackets"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(trim_angle_brackets(c.in), c.out);
    }
}

}  // namespace
}  // namespace brevane
