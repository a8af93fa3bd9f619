#include "report_text.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

TEST(SanitizeReportValue, Cases) {
    const struct { std::string_view in, out, why; } cases[] = {
        {"plain name.eml", "plain name.eml", "printable text passes"},
        {"a\nSUMMARY: forged", "a\xEF\xBF\xBDSUMMARY: forged", "LF cannot start a line"},
        {"a\r\tb", "a\xEF\xBF\xBD\xEF\xBF\xBD" "b", "CR and tab"},
        {std::string_view("a\0b", 3), "a\xEF\xBF\xBD" "b", "NUL"},
        {"\x7F", "\xEF\xBF\xBD", "DEL"},
        {"\xC2\x85\xC2\x9F", "\xEF\xBF\xBD\xEF\xBF\xBD", "C1 controls (NEL)"},
        {"\xE2\x80\xA8\xE2\x80\xA9", "\xEF\xBF\xBD\xEF\xBF\xBD", "line and paragraph separators"},
        {"\xFF" "x", "\xEF\xBF\xBDx", "ill-formed byte"},
        {"\xC3\xA9\xE4\xBD\xA0\xC2\xA0", "\xC3\xA9\xE4\xBD\xA0\xC2\xA0", "other non-ASCII passes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(sanitize_report_value(c.in), c.out);
    }
}

TEST(SanitizeErrorText, TrimsTheEndOnly) {
    EXPECT_EQ(sanitize_error_text(" No such file\r\n "), " No such file");
    EXPECT_EQ(sanitize_error_text("a\nb\n"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(sanitize_error_text("\n\n"), "");
}

}  // namespace
}  // namespace brevane
