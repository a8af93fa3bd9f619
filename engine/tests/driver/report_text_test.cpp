#include "report_text.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

TEST(SanitizeReportValue, Cases) {
    const struct {
        std::string_view in, out, why;
    } cases[] = {
        {"plain name.eml", "plain name.eml", "printable text passes"},
        {"a\nSUMMARY: forged", "a\xEF\xBF\xBDSUMMARY: forged", "LF cannot start a line"},
        {"a\r\tb",
         "a\xEF\xBF\xBD\xEF\xBF\xBD"
         "b",
         "CR and tab"},
        {std::string_view("a\0b", 3),
         "a\xEF\xBF\xBD"
         "b",
         "NUL"},
        {"\x7F", "\xEF\xBF\xBD", "DEL"},
        {"\xC2\x85\xC2\x9F", "\xEF\xBF\xBD\xEF\xBF\xBD", "C1 controls (NEL)"},
        {"\xE2\x80\xA8\xE2\x80\xA9", "\xEF\xBF\xBD\xEF\xBF\xBD", "line and paragraph separators"},
        {"\xFF"
         "x",
         "\xEF\xBF\xBDx", "ill-formed byte"},
        {"\xC3\xA9\xE4\xBD\xA0\xC2\xA0", "\xC3\xA9\xE4\xBD\xA0\xC2\xA0", "other non-ASCII passes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(sanitize_report_value(c.in), c.out);
    }
}

TEST(SanitizeErrorText, TrimsTheEndOnly) {
    EXPECT_EQ(sanitize_error_text(" No such file\r\n "), " No such file");
    EXPECT_EQ(sanitize_error_text("a\nb\n"), "a\xEF\xBF\xBD"
                                             "b");
    EXPECT_EQ(sanitize_error_text("\n\n"), "");
}

TEST(OutlookLine, SumsOverSectionsAndKeepsNoteOrder) {
    OutlookFile file;
    file.message_class = "IPM.Note\nforged";
    file.recipients = 3;
    file.sections.resize(3);
    file.sections[0].body = "h\u00E9llo";
    file.sections[0].body_source = "rtf-html";
    file.sections[0].notes = {"first"};
    file.sections[0].unsupported_chars = 2;
    file.sections[1].attachments = {{"a", 5}, {"b", 6}};
    file.sections[1].notes = {"second"};
    file.sections[2].images.resize(1);
    file.sections[2].unsupported_chars = 1;
    EXPECT_EQ(unsupported_chars(file), 3u);
    EXPECT_EQ(outlook_line("m.msg", file, "section 4"),
              "m.msg: .msg [IPM.Note\uFFFDforged] -> section 4 | body from rtf-html (5 chars) | recipients 3 | "
              "attachments embedded 2 | images inline 1 | nested messages 2 | unsupported chars 3 | notes: first; "
              "second\n");
    EXPECT_EQ(refused_outlook_line("x.msg", "bad\rreason"),
              "x.msg: CFB container but not readable as .msg: bad\uFFFDreason\n");
}

}  // namespace
}  // namespace brevane
