/*
 * Turns file names, error texts, message classes and notes into single lines of a report.
 * Characters that could end a line or fake a new one become U+FFFD, so no value can start a forged
 * line. Long values are cut in the middle with an ellipsis, at character boundaries, so both the
 * start and the end survive. outlook_line sums the counters of all sections of an OutlookFile into
 * one line and lists a bounded number of notes, counting repeats. unreadable_line and
 * refused_outlook_line build the lines for files that could not be read.
 */
#include "report_text.h"
#include "code_points.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

using testing::utf8;

// Each character that could break or fake a line becomes one U+FFFD: C0 controls, DEL, C1
// controls, the line and paragraph separators and ill-formed bytes. So "\r\t" gives two
// replacements. Other non-ASCII passes unchanged, the no-break space C2 A0 included.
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

// Trailing blanks and line breaks are dropped first, so " No such file\r\n " keeps its leading
// blank and loses its tail, and "\n\n" becomes empty. Only breaks left inside the text are then
// replaced.
TEST(SanitizeErrorText, TrimsTheEndOnly) {
    EXPECT_EQ(sanitize_error_text(" No such file\r\n "), " No such file");
    EXPECT_EQ(sanitize_error_text("a\nb\n"), "a\xEF\xBF\xBD"
                                             "b");
    EXPECT_EQ(sanitize_error_text("\n\n"), "");
}

// The body and its source come from the first section, counted in characters: "héllo" is 5 chars
// though 6 bytes. Attachments, images and unsupported characters (2 + 1 = 3) are summed over the
// sections. The three sections give 2 nested messages, and notes follow section order. The message
// class is made safe like any other value.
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

// In the long-note case the kept start is "charset " plus 118 x, 126 bytes, the ellipsis is 3
// bytes and the end is 102 x plus " not recognised (3 times)", 127 bytes. That is 256 bytes in
// all.
TEST(BoundedReportValue, Cases) {
    const std::string cut = "\u2026";
    const struct {
        std::string in, out;
        std::string_view why;
    } cases[] = {
        {"a\nb", "a\uFFFDb", "a short value only made safe"},
        {std::string(kMaxReportValueBytes, 'x'), std::string(kMaxReportValueBytes, 'x'), "at the bound: whole"},
        {"charset " + std::string(10'000, 'x') + " not recognised (3 times)",
         "charset " + std::string(118, 'x') + cut + std::string(102, 'x') + " not recognised (3 times)",
         "a long note keeps its start and its end, where its count is"},
        {std::string(200, '\xFF'), utf8(std::u32string(42, U'\uFFFD')) + cut + utf8(std::u32string(42, U'\uFFFD')),
         "cut after making safe, at character boundaries: ill-formed bytes grow threefold"},
        {utf8(std::u32string(200, U'\u00E9')),
         utf8(std::u32string(63, U'\u00E9')) + cut + utf8(std::u32string(63, U'\u00E9')), "two-byte characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(bounded_report_value(c.in), c.out);
        // Every case, whether cut or not, must fit the bound.
        EXPECT_LE(bounded_report_value(c.in).size(), kMaxReportValueBytes);
    }
}

// The full path of a file that cannot be read stays whole as real paths are, and a path
// as long as the system allows, made safe, still leaves the line short with its file name.
TEST(UnreadableLine, KeepsAPathWholeOrItsBothEnds) {
    const std::string reason = "No such file or directory";
    // A short path stays whole: the two-byte é is kept and only the line feed inside it is
    // replaced.
    EXPECT_EQ(unreadable_line("/home/m\xC3\xA9l/in\nbox/a.eml", reason),
              "/home/m\u00E9l/in\uFFFDbox/a.eml: cannot read: " + reason + "\n");

    // Each of the 4,000 control bytes grows to a three-byte replacement, over 12,000 bytes. The
    // line must therefore be cut while keeping its leading "/" and the "/a.eml" file name at its
    // end.
    const std::string deep = "/" + std::string(4'000, '\x01') + "/a.eml";
    const std::string line = unreadable_line(deep, reason);
    EXPECT_LT(line.size(), 4096u);
    EXPECT_TRUE(line.starts_with("/\uFFFD\uFFFD")) << line;
    EXPECT_TRUE(line.ends_with("\uFFFD\uFFFD/a.eml: cannot read: " + reason + "\n")) << line;
    EXPECT_NE(line.find("\u2026"), std::string::npos);
}

// Up to kMaxNotesListed notes are named and the rest are counted after them: 9 notes name 8 and
// add "1 more", and 10,000 notes name 8 and add 9992.
TEST(NotesSuffix, ListsABoundedNumberOfNotes) {
    const auto numbered = [](std::size_t count) {
        std::vector<std::string> notes;
        for (std::size_t i = 1; i <= count; ++i) notes.push_back("n" + std::to_string(i));
        return notes;
    };
    const std::string listed = " | notes: n1; n2; n3; n4; n5; n6; n7; n8";
    ASSERT_EQ(kMaxNotesListed, 8u);
    EXPECT_EQ(notes_suffix(numbered(8)), listed);
    EXPECT_EQ(notes_suffix(numbered(9)), listed + "; 1" + std::string(kMoreNotesText));
    EXPECT_EQ(notes_suffix(numbered(10'000)), listed + "; 9992 more note(s) not listed");
}

// The notes of all sections are counted together: each attached message may raise the
// same note, which the line then says once.
TEST(OutlookLine, CountsRepeatsAcrossSectionsAndStaysShort) {
    // The message class of over 100,000 bytes is cut. The note raised by all 1,000 sections is
    // listed once with its count, and "other" follows it in first-seen order, so the line stays
    // under 4096 bytes.
    OutlookFile file;
    file.message_class = "IPM.Note." + std::string(100'000, 'x');
    file.sections.resize(1'000);
    for (MessageSection& section : file.sections) section.notes = {"logo.png: not placed"};
    file.sections[1].notes.push_back("other");
    const std::string line = outlook_line("m.msg", file, "section 1");
    EXPECT_NE(line.find(" | notes: logo.png: not placed (1000 times); other\n"), std::string::npos) << line;
    EXPECT_NE(line.find(": .msg [IPM.Note.xxx"), std::string::npos);
    EXPECT_LT(line.size(), 4096u);
}

}  // namespace
}  // namespace brevane
