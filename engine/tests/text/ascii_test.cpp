#include "ascii.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

TEST(AsciiClasses, Boundaries) {
    const struct {
        char c;
        bool letter, digit;
        std::string_view why;
    } cases[] = {
        {'@', false, false, "before A"},
        {'A', true, false, "first upper-case letter"},
        {'Z', true, false, "last upper-case letter"},
        {'[', false, false, "after Z"},
        {'`', false, false, "before a"},
        {'a', true, false, "first lower-case letter"},
        {'z', true, false, "last lower-case letter"},
        {'{', false, false, "after z"},
        {'/', false, false, "before 0"},
        {'0', false, true, "first digit"},
        {'9', false, true, "last digit"},
        {':', false, false, "after 9"},
        {'\xC3', false, false, "a UTF-8 lead byte, negative as char"},
        {'\xE9', false, false, "Latin-1 e acute is no ASCII letter"},
        {'\0', false, false, "NUL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(is_ascii_letter(c.c), c.letter);
        EXPECT_EQ(is_ascii_digit(c.c), c.digit);
    }
}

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
