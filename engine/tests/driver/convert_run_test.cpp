#include "report_text.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fstream>

namespace brevane {
namespace {

namespace fs = std::filesystem;

class CollectReport final : public ReportWriter {
public:
    bool write_fmt(std::string_view line) override {
        lines.emplace_back(line);
        return false;  // a failing sink changes nothing
    }
    std::vector<std::string> lines;
};

TEST(ConvertEmails, ClassificationByContent) {
    const testing::ScratchFolder scratch("classify");
    const std::string message = "From: a@example.org\nSubject: s\n\nbody\n";
    const std::string mailbox = "From a Mon\n" + message + "\nFrom b Mon\n" + message;
    const struct {
        const char* name;
        std::string bytes;
        const char* first_line;
        const char* why;
    } cases[] = {
        {"x.eml", mailbox, "x.eml: -> ", "an .eml starting with \"From \" is one message"},
        {"X.MBOX", mailbox, "X.MBOX: mbox with 2 message(s)\n", "upper-case .MBOX is split"},
        {".mbox", mailbox, ".mbox: mbox with 2 message(s)\n", "the name .mbox alone counts"},
        {"x.mbox", message, "x.mbox: -> ", "a mailbox name without \"From \" is one message"},
        {"notes.txt", message, "notes.txt: -> ", "any other name is one message"},
        {"seven.msg", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A", 7), "seven.msg: -> ", "7 signature bytes: a message"},
        {"empty.eml", "", "empty.eml: -> ", "an empty file is one message"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const fs::path input = scratch.path() / c.name;
        std::ofstream(input, std::ios::binary) << c.bytes;
        CollectReport report;
        const auto result = convert_emails(input.string(), (scratch.path() / "out" / c.name).string(), report);
        ASSERT_TRUE(result);
        ASSERT_FALSE(report.lines.empty());
        EXPECT_TRUE(report.lines[0].starts_with(c.first_line)) << report.lines[0];
        EXPECT_EQ(result->files_read + result->files_failed, result->input_files);
        EXPECT_EQ(result->pdfs_written, result->messages);
        fs::remove(input);
    }
}

TEST(ConvertEmails, OutputFolderChecks) {
    const testing::ScratchFolder scratch("out-folder");
    const fs::path input = scratch.path() / "m.eml";
    std::ofstream(input) << "Subject: s\n\nbody\n";
    CollectReport report;
    const fs::path nested = scratch.path() / "a" / "b" / "c";
    EXPECT_TRUE(convert_emails(input.string(), nested.string(), report));
    EXPECT_TRUE(fs::exists(nested / "- s -.pdf")) << "missing parents are created";

    CollectReport none;
    const auto refused = convert_emails(input.string(), input.string(), none);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, ConvertErrorKind::Failed);
    EXPECT_EQ(refused.error().message,
              input.string() + ": is a file, not a folder \u2014 choose a different output location");
    EXPECT_TRUE(none.lines.empty());
}

TEST(SummaryLine, NoElapsedTimeGivesZeroRate) {
    RunCounts counts;
    counts.summary = {3, 2, 1, 12345, 4, 1000000, {}};
    counts.messages_with_unsupported = 1;
    counts.unsupported_chars = 7;
    EXPECT_EQ(
        summary_line(counts, 0.0),
        "SUMMARY: 3 input file(s), 2 read, 1 failed, 12345 message(s) -> 1000000 PDF byte(s) in 0.000 s (0.0 msg/s); "
        "messages with unsupported characters: 1 (7 chars in total, each printed as '?')\n");
    EXPECT_NE(summary_line(counts, 2.0).find(" in 2.000 s (6172.5 msg/s);"), std::string::npos);
}

TEST(NotesSuffix, JoinsSanitisedNotes) {
    EXPECT_EQ(notes_suffix({}), "");
    const std::vector<std::string> notes = {"first", "second\nline"};
    EXPECT_EQ(notes_suffix(notes), " | notes: first; second\xEF\xBF\xBDline");
}

}  // namespace
}  // namespace brevane
