/*
 * Runs convert_emails end to end on files in a scratch folder and checks four things: whether an
 * input is treated as one message or split as a mailbox, how the output folder is checked and
 * created, and that report lines stay bounded however large the input grows. summary_line and
 * notes_suffix are also checked directly on fixed values. Every report goes into a CollectReport,
 * which keeps one string per line written, so a test can look at single lines by index.
 */
#include "report_text.h"
#include "code_points.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace brevane {
namespace {

namespace fs = std::filesystem;

// Report sink that stores each line in the order it is written, so the tests can check the first
// line or count the lines.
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
    // Two copies of the message, each after a "From " separator line. Only the name decides
    // whether these bytes are split: a mailbox name splits them and any other name gives one
    // message.
    const std::string mailbox = "From a Mon\n" + message + "\nFrom b Mon\n" + message;
    // In the seven-byte case, seven signature bytes are not enough to make the file anything but a
    // plain message.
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
    // Each case writes its bytes under its own name and removes the file at the end, so every run
    // sees exactly one input.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const fs::path input = scratch.path() / c.name;
        std::ofstream(input, std::ios::binary) << c.bytes;
        CollectReport report;
        const auto result = convert_emails(input.string(), (scratch.path() / "out" / c.name).string(), report);
        ASSERT_TRUE(result);
        ASSERT_FALSE(report.lines.empty());
        EXPECT_TRUE(report.lines[0].starts_with(c.first_line)) << report.lines[0];
        // These hold whichever way the input was classified: each input file is counted as read or
        // failed, and one PDF is written per message.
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
    // All three missing levels are created. The PDF name comes from the empty sender, the subject
    // "s" and no date.
    EXPECT_TRUE(convert_emails(input.string(), nested.string(), report));
    EXPECT_TRUE(fs::exists(nested / "- s -.pdf")) << "missing parents are created";

    CollectReport none;
    // Giving the input file as the output folder is refused before any report line is written.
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
    // With zero elapsed seconds the rate is printed as 0.0 rather than computed.
    EXPECT_EQ(
        summary_line(counts, 0.0),
        "SUMMARY: 3 input file(s), 2 read, 1 failed, 12345 message(s) -> 1000000 PDF byte(s) in 0.000 s (0.0 msg/s); "
        "messages with unsupported characters: 1 (7 chars in total, each printed as '?')\n");
    // 12345 messages in 2 seconds is 6172.5 msg/s, printed with one decimal.
    EXPECT_NE(summary_line(counts, 2.0).find(" in 2.000 s (6172.5 msg/s);"), std::string::npos);
}

// A multipart message with one part per entry of `parts` (headers, blank line, body).
std::string multipart_message(std::string_view subject, const std::vector<std::string>& parts) {
    // The boundary is "b". Each part is preceded by a "--b" line, and the body ends with "--b--".
    std::string message =
        "From: a@example.org\nSubject: " + std::string(subject) + "\nContent-Type: multipart/mixed; boundary=b\n\n";
    for (const std::string& part : parts) message += "--b\n" + part + "\n";
    return message + "--b--\n";
}

// Calls part with each index from 0 to count-1, so every generated part can differ by its number.
std::vector<std::string> numbered_parts(std::size_t count, const std::function<std::string(std::size_t)>& part) {
    std::vector<std::string> parts;
    for (std::size_t i = 0; i < count; ++i) parts.push_back(part(i));
    return parts;
}

// Notes grow with the input; the line does not. The last row is as long as a line can
// be: the longest input name made safe, the longest PDF name, and long notes.
TEST(ConvertEmails, ReportLinesStayShortOnHostileInput) {
    // 1,000 parts, each with a different unknown charset label, so the message collects 1,000
    // notes.
    const std::string unknown_charsets =
        multipart_message("s", numbered_parts(1'000, [](std::size_t i) {
                              return "Content-Type: text/plain; charset=x-unknown-" + std::to_string(i) + "\n\nt";
                          }));
    // 1,000 attachments whose data is not a PNG, each named by its index.
    const std::string image_names =
        multipart_message("s", numbered_parts(1'000, [](std::size_t i) {
                              return "Content-Type: image/png\nContent-Disposition: attachment; filename=image-" +
                                     std::to_string(i) + ".png\n\nnot a png";
                          }));
    // A single charset label of 100,000 bytes, which the line must show shortened with an ellipsis
    // in the middle.
    const std::string long_label =
        multipart_message("s", {"Content-Type: text/plain; charset=x" + std::string(100'000, 'y') + "\n\nt"});
    const std::string long_name = multipart_message(
        "s", {"Content-Type: image/png\nContent-Disposition: attachment; filename=" + std::string(100'000, 'n') +
              ".png\n\nnot a png"});
    // The subject is 300 three-byte characters (900 bytes), and each of the 20 charset labels is
    // over 1,000 bytes. This case also uses a 255-byte input name of 0x7F bytes.
    const std::string longest = multipart_message(
        testing::utf8(std::u32string(300, U'\u6771')), numbered_parts(20, [](std::size_t i) {
            return "Content-Type: text/plain; charset=" + std::to_string(i) + std::string(1'000, 'y') + "\n\nt";
        }));
    const struct {
        std::string name, bytes, fragment;
        std::string_view why;
    } cases[] = {
        {"charsets.eml", unknown_charsets, "; 992 more note(s) not listed\n", "1,000 unknown charsets"},
        {"images.eml", image_names, "; 992 more note(s) not listed\n", "1,000 image names"},
        {"label.eml", long_label, "yyy\u2026yyy", "one long charset label"},
        {"name.eml", long_name, "nnn\u2026nnn", "one long image name"},
        {std::string(255, '\x7F'), longest, "; 12 more note(s) not listed\n", "every part of the line long"},
    };
    // Only eight notes are listed. With 1,000 notes the line ends "992 more", and with 20 notes it
    // ends "12 more".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const testing::ScratchFolder scratch("hostile-lines");
        const fs::path input = scratch.path() / c.name;
        std::ofstream(input, std::ios::binary) << c.bytes;
        CollectReport report;
        ASSERT_TRUE(convert_emails(input.string(), (scratch.path() / "out").string(), report));
        // Exactly two lines come out. The notes are looked for on the first one.
        ASSERT_EQ(report.lines.size(), 2u);
        EXPECT_NE(report.lines[0].find(c.fragment), std::string::npos) << report.lines[0].substr(0, 1'000);
        // The 4096-byte bound applies to every line, not only to the line with notes.
        for (const std::string& line : report.lines) EXPECT_LT(line.size(), 4096u);
    }
}

TEST(NotesSuffix, JoinsSanitisedNotes) {
    EXPECT_EQ(notes_suffix({}), "");
    const std::vector<std::string> notes = {"first", "second\nline"};
    // The newline inside a note becomes the bytes of U+FFFD, so one note can never split the
    // report into extra lines. Notes are joined with "; " after " | notes: ".
    EXPECT_EQ(notes_suffix(notes), " | notes: first; second\xEF\xBF\xBDline");
}

}  // namespace
}  // namespace brevane
