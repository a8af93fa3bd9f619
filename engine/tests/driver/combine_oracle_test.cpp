// combine_emails read back by other readers: the sections in the given order and the
// title, through qpdf and poppler-utils.
#include "run_fixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace brevane {
namespace {

namespace fs = std::filesystem;
using testing::run_tool;
using testing::ScratchFolder;
using testing::StringReport;
using testing::write_input;

::testing::AssertionResult has_pdf_tools() { return testing::tools_installed({"qpdf", "pdfinfo", "pdftotext"}); }

// Takes the value after "Title:", skipping its padding spaces: "Title:          Hello (+2)" gives
// "Hello (+2)". "(none)" comes back when no Title line is found, which includes pdfinfo failing,
// since value_or("") then yields an empty text.
std::string pdf_title(const fs::path& pdf) {
    const std::string info = testing::tool_output({"pdfinfo", "-enc", "UTF-8", pdf.string()}).value_or("");
    const std::size_t start = info.find("Title:");
    if (start == std::string::npos) return "(none)";
    const std::size_t value = info.find_first_not_of(' ', start + 6);
    return info.substr(value, info.find('\n', value) - value);
}

TEST(CombineEmails, SectionsInTheGivenOrder) {
    ASSERT_TRUE(has_pdf_tools());
    const ScratchFolder scratch("combine-order");
    // Named so that sorting would change the order: the list's order must win.
    const fs::path mailbox = write_input(scratch.path() / "a.mbox", "From x\n" + testing::simple_eml("Boxed one") +
                                                                        "From y\n" + testing::simple_eml("Boxed two"));
    const fs::path single = write_input(scratch.path() / "z.eml", testing::simple_eml("  Hello  "));
    const fs::path out = scratch.path() / "all.pdf";
    StringReport report;
    const std::vector<std::string> inputs = {single.string(), mailbox.string()};
    const auto result = combine_emails(inputs, out.string(), report);
    ASSERT_TRUE(result) << result.error().message;

    // Six lines are expected: one per section, a header line for the mbox, COMBINED and SUMMARY;
    // masking the timing lets the SUMMARY line be compared exactly.
    const auto lines = testing::lines_of(testing::without_timing(report.text));
    ASSERT_EQ(lines.size(), 6u) << report.text;
    const std::string rest =
        " | body from text/plain (12 chars) | parts 1 | images inline 0 | attachments embedded 0 | "
        "unsupported chars 0";
    EXPECT_EQ(lines[0], "z.eml: -> section 1" + rest);
    EXPECT_EQ(lines[1], "a.mbox: mbox with 2 message(s)");
    EXPECT_EQ(lines[2], "a.mbox #1: -> section 2" + rest);
    EXPECT_EQ(lines[3], "a.mbox #2: -> section 3" + rest);
    // The PDF's size on disk must appear in COMBINED, in SUMMARY and in result->pdf_bytes alike.
    const auto size = fs::file_size(out);
    EXPECT_EQ(lines[4], "COMBINED: 3 message(s) -> " + out.string() + " (" + std::to_string(size) + " bytes)");
    EXPECT_EQ(lines[5], "SUMMARY: 2 input file(s), 2 read, 0 failed, 3 message(s) -> " + std::to_string(size) +
                            " PDF byte(s) in T s (R msg/s); messages with unsupported characters: 0 (0 chars in "
                            "total, each printed as '?')");
    // input_files counts files, not messages: two files here although three sections were written.
    EXPECT_EQ(result->input_files, 2u);
    EXPECT_EQ(result->pdfs_written, 1u);
    EXPECT_EQ(result->pdf_bytes, size);

    EXPECT_EQ(run_tool({"qpdf", "--check", out.string()}).exit_code, 0);
    // The title is the first message's subject with its blanks trimmed ("  Hello  " becomes
    // "Hello"), followed by the count of the other messages, here 2.
    EXPECT_EQ(pdf_title(out), "Hello (+2)");
    const std::string text = testing::tool_output({"pdftotext", "-enc", "UTF-8", out.string(), "-"}).value_or("");
    // If "Hello" or "Boxed one" is missing, find returns npos, the largest size_t, so the order
    // checks below fail as well.
    const std::size_t hello = text.find("Hello"), one = text.find("Boxed one"), two = text.find("Boxed two");
    ASSERT_NE(two, std::string::npos) << text;
    EXPECT_LT(hello, one);
    EXPECT_LT(one, two);
}

// The first message's subject alone names the PDF; an empty or blank-only subject becomes "(no
// subject)", and " (+N)" is added only when there is more than one message.
TEST(CombineEmails, Titles) {
    ASSERT_TRUE(has_pdf_tools());
    const struct {
        std::vector<std::string> subjects;
        std::string title, why;
    } cases[] = {
        {{""}, "(no subject)", "one message without a subject"},
        {{"", "Later"}, "(no subject) (+1)", "the first message decides, even without a subject"},
        {{" \t "}, "(no subject)", "a subject of white space only"},
        {{"Only"}, "Only", "one message: no count"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const ScratchFolder scratch("combine-title");
        std::vector<std::string> inputs;
        for (const std::string& subject : c.subjects) {
            // Files are named m0, m1, and so on from the count already collected, so the inputs
            // keep the subjects' order.
            const fs::path path = scratch.path() / ("m" + std::to_string(inputs.size()) + ".eml");
            std::string eml = testing::simple_eml(subject);
            // For an empty subject, as many characters as "Subject: \r\n" holds are cut from the
            // header onward, so the message carries no Subject line at all rather than an empty
            // one.
            if (subject.empty()) eml.erase(eml.find("Subject: "), std::string_view("Subject: \r\n").size());
            inputs.push_back(write_input(path, eml).string());
        }
        StringReport report;
        const fs::path out = scratch.path() / "c.pdf";
        ASSERT_TRUE(combine_emails(inputs, out.string(), report)) << report.text;
        EXPECT_EQ(pdf_title(out), c.title);
    }
}

// The .msg holds a message with two nested ones yet counts as one section; bad.msg has only the
// eight-byte compound-file signature, so it is reported as unreadable and skipped, and the later
// .eml still becomes section 2.
TEST(CombineEmails, OutlookFileWithAttachedMessageAndAnotherFile) {
    ASSERT_TRUE(has_pdf_tools());
    const ScratchFolder scratch("combine-outlook");
    const auto msg = testing::nested_msg_file();
    ASSERT_FALSE(msg.empty()) << "perl OLE::Storage_Lite is needed to build the fixture";
    const fs::path outlook = write_input(scratch.path() / "n.msg", std::string(msg.begin(), msg.end()));
    const fs::path after = write_input(scratch.path() / "after.eml", testing::simple_eml("After"));
    const fs::path bad = write_input(scratch.path() / "bad.msg", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
    const fs::path out = scratch.path() / "c.pdf";
    StringReport report;
    const std::vector<std::string> inputs = {outlook.string(), bad.string(), after.string()};
    const auto result = combine_emails(inputs, out.string(), report);
    ASSERT_TRUE(result) << result.error().message;
    const auto lines = report.lines();
    ASSERT_EQ(lines.size(), 5u) << report.text;
    EXPECT_TRUE(lines[0].starts_with("n.msg: .msg [IPM.Note] -> section 1 | body from body (9 chars) | recipients 0 | "
                                     "attachments embedded 2 | images inline 0 | nested messages 2 | "))
        << lines[0];
    EXPECT_TRUE(lines[1].starts_with("bad.msg: CFB container but not readable as .msg: ")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with("after.eml: -> section 2 | ")) << lines[2];
    EXPECT_TRUE(lines[3].starts_with("COMBINED: 2 message(s) -> ")) << lines[3];
    EXPECT_TRUE(lines[4].starts_with("SUMMARY: 3 input file(s), 2 read, 1 failed, 2 message(s) -> ")) << lines[4];

    EXPECT_EQ(run_tool({"qpdf", "--check", out.string()}).exit_code, 0);
    // Only two sections were written, so the .msg's subject is followed by "(+1)"; its nested
    // messages do not add to the count.
    EXPECT_EQ(pdf_title(out), "Quarterly numbers (+1)");
    const std::string text = testing::tool_output({"pdftotext", "-enc", "UTF-8", out.string(), "-"}).value_or("");
    std::size_t at = 0;
    // Each body is searched from where the previous one was found, so they must appear in this
    // order: the .msg's top body, its nested bodies, then the later file.
    for (const std::string_view body : {"Top body.", "Child body.", "Grandchild body.", "Hello there."}) {
        SCOPED_TRACE(body);
        const std::size_t found = text.find(body, at);
        ASSERT_NE(found, std::string::npos) << text;
        at = found;
    }
}

}  // namespace
}  // namespace brevane
