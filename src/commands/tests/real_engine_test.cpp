// The commands with the real engine, through the program's own `dispatch_command`.
#include "command_harness.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

namespace brevane::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::string_view kFirstEmail =
    "From: Ana Ruiz <ana@example.org>\r\nTo: b@example.org\r\nDate: Mon, 02 Mar 2026 10:00:00 +0000\r\n"
    "Subject: First note\r\n\r\nHello.\r\n";
constexpr std::string_view kSecondEmail =
    "From: Bo Li <bo@example.org>\r\nDate: Tue, 03 Mar 2026 11:00:00 +0000\r\nSubject: Second note\r\n\r\nHi again.\r\n";

class RealEngine : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name joins the test's name and the process id, so two tests, or two test
        // processes running at once, never share a folder.
        folder_ = fs::temp_directory_path() /
                  ("commands_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                   std::to_string(::getpid()));
        // Clears anything left by an earlier run that stopped before TearDown, so each test starts
        // with only the two fixture emails.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        write("a.eml", kFirstEmail);
        write("b.eml", kSecondEmail);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string path(const std::string& name) const { return (folder_ / name).string(); }
    void write(const std::string& name, std::string_view bytes) const {
        // Binary mode writes the bytes unchanged, so the CRLF line ends reach the engine as given.
        std::ofstream(folder_ / name, std::ios::binary) << bytes;
    }
    // The size is read from disk, so the expected report text matches whatever size the engine
    // wrote; fs::file_size throws when the file is missing.
    std::string size_of(const std::string& name) const { return std::to_string(fs::file_size(folder_ / name)); }

    // The one answer of a call through the program's dispatcher, its run time varying
    // only in the SUMMARY line's elapsed time and rate.
    static CommandAnswer run(const std::string& command, json payload) {
        AnswerLog log;
        // A true return only says the call was taken; the answer comes later through the handle,
        // which is why the log is then waited on.
        EXPECT_TRUE(dispatch_command(CommandCall{command, std::move(payload), log.handle("call")}));
        EXPECT_TRUE(log.wait_for(1));
        CommandAnswer answer = log.only("call");
        // Turns, for example, " in 0.042 s (47.6 msg/s)" into " in T s (R msg/s)", so the rest of
        // the text can be compared exactly; static so the pattern is compiled once.
        static const std::regex timing(R"( in [0-9.]+ s \([0-9.]+ msg/s\))");
        answer.text = std::regex_replace(answer.text, timing, " in T s (R msg/s)");
        return answer;
    }

    fs::path folder_;
};

// Follows the timing of every SUMMARY line in these fixtures, since none of them holds unsupported
// characters.
constexpr std::string_view kSummaryTail =
    "; messages with unsupported characters: 0 (0 chars in total, each printed as '?')";

TEST_F(RealEngine, ConvertsTwoEmailFiles) {
    const CommandAnswer answer = run("convert", {{"files", {path("a.eml"), path("b.eml")}}, {"outDir", path("out")}});
    // The names join sender, subject and Date header, with the Date header's comma shown as '_';
    // changing a fixture header changes these names and every expected line below.
    const std::string first_pdf = "out/Ana Ruiz - First note - Mon_ 02 Mar 2026.pdf";
    const std::string second_pdf = "out/Bo Li - Second note - Tue_ 03 Mar 2026.pdf";
    // Stops here when a PDF is missing, because size_of would throw on it in the comparison below.
    ASSERT_TRUE(fs::exists(folder_ / first_pdf) && fs::exists(folder_ / second_pdf));
    EXPECT_TRUE(answer.ok);
    // answer.text is the reply as JSON text, so each line break in a message appears as backslash
    // and n, written "\\n" here; the "(6 chars)" and "(9 chars)" are the lengths of the two
    // bodies.
    EXPECT_EQ(answer.text,
              R"({"results":[{"input":")" + path("a.eml") + R"(","ok":true,"message":")" +
                  "a.eml: -> Ana Ruiz - First note - Mon_ 02 Mar 2026.pdf (" + size_of(first_pdf) +
                  " bytes) | body from text/plain (6 chars) | parts 1 | images inline 0 | attachments embedded 0"
                  " | unsupported chars 0\\nSUMMARY: 1 input file(s), 1 read, 0 failed, 1 message(s) -> " +
                  size_of(first_pdf) + " PDF byte(s) in T s (R msg/s)" + std::string(kSummaryTail) +
                  R"("},{"input":")" + path("b.eml") + R"(","ok":true,"message":")" +
                  "b.eml: -> Bo Li - Second note - Tue_ 03 Mar 2026.pdf (" + size_of(second_pdf) +
                  " bytes) | body from text/plain (9 chars) | parts 1 | images inline 0 | attachments embedded 0"
                  " | unsupported chars 0\\nSUMMARY: 1 input file(s), 1 read, 0 failed, 1 message(s) -> " +
                  size_of(second_pdf) + " PDF byte(s) in T s (R msg/s)" + std::string(kSummaryTail) +
                  R"("}],"out_dir":")" + path("out") + R"("})");
}

TEST_F(RealEngine, CombinesBesideAnExistingFile) {
    // X.pdf is taken before the call, so the outFile "X" gets ".pdf" added and the engine picks
    // the free name "X (2).pdf" beside it.
    write("X.pdf", "not ours");
    const CommandAnswer answer = run("combine", {{"files", {path("a.eml"), path("b.eml")}}, {"outFile", path("X")}});
    ASSERT_TRUE(fs::exists(folder_ / "X (2).pdf"));
    EXPECT_TRUE(answer.ok);
    // A combine answers once for all inputs: one line per message with its section number, then
    // the COMBINED line, then a single SUMMARY over both files.
    EXPECT_EQ(
        answer.text,
        R"({"ok":true,"message":")"
        "a.eml: -> section 1 | body from text/plain (6 chars) | parts 1 | images inline 0 | attachments embedded 0"
        " | unsupported chars 0\\nb.eml: -> section 2 | body from text/plain (9 chars) | parts 1 | images inline 0"
        " | attachments embedded 0 | unsupported chars 0\\nCOMBINED: 2 message(s) -> " +
            path("X (2).pdf") + " (" + size_of("X (2).pdf") +
            " bytes)\\nSUMMARY: 2 input file(s), 2 read, 0 failed, 2 message(s) -> " + size_of("X (2).pdf") +
            " PDF byte(s) in T s (R msg/s)" + std::string(kSummaryTail) + R"(","out_file":")" + path("X (2).pdf") +
            R"("})");
    std::ifstream existing(folder_ / "X.pdf");
    // Reads X.pdf back whole to show that the existing file kept its bytes.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(existing), {}), "not ours");
}

// A sparse file far larger than memory fails alone, as in a conversion: the others are
// combined and the report names it. AddressSanitizer ends the process on a failed
// allocation instead of throwing, so only the build without it has this test.
#ifndef __SANITIZE_ADDRESS__
TEST_F(RealEngine, CombinesAroundAFileTooLargeForMemory) {
    std::ofstream(folder_ / "big.eml").close();
    std::error_code sparse_error;
    // 1 << 40 bytes is 1 TiB; the file is resized rather than written, so on a filesystem with
    // sparse files it takes almost no disk space.
    fs::resize_file(folder_ / "big.eml", std::uintmax_t{1} << 40, sparse_error);
    ASSERT_FALSE(sparse_error) << "no sparse files here: " << sparse_error.message();
    const CommandAnswer answer =
        run("combine", {{"files", {path("a.eml"), path("big.eml"), path("b.eml")}}, {"outFile", path("all")}});
    ASSERT_TRUE(fs::exists(folder_ / "all.pdf"));
    EXPECT_TRUE(answer.ok);
    // Parsing the JSON turns the escaped line breaks back into real '\n', which the searches below
    // rely on.
    const std::string message = json::parse(answer.text).at("message");
    // One search covers the failure line and the line after it, so it also checks that b.eml still
    // follows it and keeps section 2.
    EXPECT_NE(message.find("\n" + path("big.eml") +
                           ": cannot read: file too large to hold in memory\nb.eml: -> "
                           "section 2 | body from text/plain (9 chars)"),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("\nCOMBINED: 2 message(s) -> " + path("all.pdf") + " ("), std::string::npos) << message;
    // Three inputs, of which two were read and one failed, yet the call as a whole stays ok.
    EXPECT_NE(message.find("\nSUMMARY: 3 input file(s), 2 read, 1 failed, 2 message(s)"), std::string::npos) << message;
}
#endif

// The COMBINED line names the file written, its path cut around the middle as long as
// the system allows it, with control characters made safe, so the line stays short.
TEST_F(RealEngine, CombinedLineCutsALongPath) {
    fs::path deep = folder_;
    // Adds 15 levels, each named by 250 copies of one control byte (1 through 15), so the part
    // below folder_ alone is over 3,750 bytes.
    for (int i = 0; i < 15; ++i) deep /= std::string(250, static_cast<char>(1 + i));
    fs::create_directories(deep);
    // Makes sure the path is long enough that an uncut line could not pass the length check below.
    ASSERT_GT(deep.string().size(), 3'800u);
    const CommandAnswer answer =
        run("combine", {{"files", {path("a.eml")}}, {"outFile", (deep / "All notes.pdf").string()}});
    ASSERT_TRUE(fs::exists(deep / "All notes.pdf"));
    EXPECT_TRUE(answer.ok);
    const std::string message = json::parse(answer.text).at("message");
    // Finds the COMBINED line and the line break after it; end is npos when either is missing, and
    // the ASSERT below stops the test before substr is used.
    const std::size_t start = message.find("COMBINED: 1 message(s) -> "), end = message.find('\n', start);
    ASSERT_NE(end, std::string::npos) << message;
    const std::string line = message.substr(start, end - start);
    // The path is over 3,800 bytes, but the whole line must stay under 1,200.
    EXPECT_LT(line.size(), 1'200u) << line;
    // The start of the path is kept, with each control byte shown as U+FFFD.
    EXPECT_TRUE(line.starts_with("COMBINED: 1 message(s) -> " + folder_.string() + "/\uFFFD\uFFFD")) << line;
    // U+2026 marks where the middle of the path was cut out.
    EXPECT_NE(line.find("\u2026"), std::string::npos) << line;
    // The end keeps the last levels and the file name; size_of wants a path below folder_, hence
    // fs::relative.
    EXPECT_TRUE(line.ends_with("\uFFFD\uFFFD/All notes.pdf (" + size_of(fs::relative(deep / "All notes.pdf", folder_)) +
                               " bytes)"))
        << line;
}

// The system would end each path at its NUL and work on another file: "out" where
// "out\0x" was asked for, a new folder "new", a combined "report" without ".pdf".
TEST_F(RealEngine, PathsHoldingNulAreRefusedBeforeAnythingIsTouched) {
    // Built with an explicit length of 1, because constructing a string from the literal "\0"
    // alone stops at the NUL and gives an empty string.
    const std::string nul("\0", 1);
    // "out" exists beforehand so that one case aims at an existing folder; the listing at the end
    // still expects it and nothing inside it.
    fs::create_directory(folder_ / "out");
    const struct {
        std::string command;
        json payload;
        std::string key;
    } cases[] = {
        {"convert", {{"files", {path("a.eml"), path("b.eml") + nul + "x"}}, {"outDir", path("out")}}, "files"},
        {"convert", {{"files", {path("a.eml")}}, {"outDir", path("out") + nul + "x"}}, "outDir"},
        {"convert", {{"files", {path("a.eml")}}, {"outDir", path("new") + nul + "x"}}, "outDir"},
        {"combine", {{"files", {nul + path("a.eml")}}, {"outFile", path("out/report.pdf")}}, "files"},
        {"combine", {{"files", {path("a.eml")}}, {"outFile", path("out/report") + nul + ".pdf"}}, "outFile"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload.dump());
        const CommandAnswer answer = run(c.command, c.payload);
        EXPECT_FALSE(answer.ok);
        // Each refusal names the payload key holding the NUL and the command; the answer is not ok
        // and no files are listed.
        EXPECT_EQ(answer.text, "invalid args `" + c.key + "` for command `" + c.command +
                                   "`: a path cannot hold the character U+0000");
    }
    std::vector<std::string> entries;
    // Walks the whole folder recursively, so a new folder, a file inside "out" or any PDF written
    // anywhere would show up.
    for (const auto& entry : fs::recursive_directory_iterator(folder_)) {
        entries.push_back(fs::relative(entry.path(), folder_).string());
    }
    // Sorted because directory iteration gives no fixed order.
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"a.eml", "b.eml", "out"}));
}

TEST_F(RealEngine, AnOutputFolderThatIsAFileFailsEveryInput) {
    write("taken", "a file");
    const CommandAnswer answer = run("convert", {{"files", {path("a.eml"), path("b.eml")}}, {"outDir", path("taken")}});
    // Each input gets this same failure text, since the output location fails before any file is
    // read.
    const std::string failure = "Could not convert this file. " + path("taken") +
                                ": is a file, not a folder \xE2\x80\x94 choose a different output location";
    // The call itself succeeds; each result's own "ok" is what reports that its file failed.
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.text, R"({"results":[{"input":")" + path("a.eml") + R"(","ok":false,"message":")" + failure +
                               R"("},{"input":")" + path("b.eml") + R"(","ok":false,"message":")" + failure +
                               R"("}],"out_dir":")" + path("taken") + R"("})");
}

// The page shows a message as it stands: the reason that the engine's text points to
// "above" comes before it.
TEST_F(RealEngine, AFileThatCannotBeReadIsNamedAboveTheTextThatPointsToIt) {
    // moved.eml is never written, so reading it fails with the system's text for a missing file.
    const CommandAnswer answer = run("convert", {{"files", {path("moved.eml")}}, {"outDir", path("out")}});
    EXPECT_TRUE(answer.ok);
    // The reason line comes first, then SUMMARY, then the closing line that points to the reason
    // "above".
    EXPECT_EQ(answer.text, R"({"results":[{"input":")" + path("moved.eml") + R"(","ok":false,"message":")" +
                               path("moved.eml") +
                               ": cannot read: No such file or directory\\nSUMMARY: 1 input file(s), 0 read, 1 failed, "
                               "0 message(s) -> 0 PDF byte(s) in T s (R msg/s)" +
                               std::string(kSummaryTail) +
                               "\\nNothing was written: 1 of 1 file(s) could not be read as an email (the reason is "
                               "given above). Your originals are untouched." +
                               R"("}],"out_dir":")" + path("out") + R"("})");
}

// What a run wrote, read back from the engine's real replies: the messages of each
// SUMMARY line, the inputs that gave no PDF and the files inside the others that could
// not be read.
class RealReplyTally : public RealEngine {};

TEST_F(RealReplyTally, CountsThePdfsAndTheInputsThatGaveNone) {
    // A Compound File that is no Outlook message fails alone, inside a folder or a combine.
    const std::string not_outlook = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 not an Outlook message";
    // The folder holds two good emails and one .msg that cannot be read. Converting it counts two
    // PDFs and one unread file inside, while the missing moved.eml is the only input named as
    // failed.
    fs::create_directories(folder_ / "box");
    write("box/a.eml", kFirstEmail);
    write("box/b.eml", kSecondEmail);
    write("box/c.msg", not_outlook);
    write("c.msg", not_outlook);
    const json convert = {{"files", {path("box"), path("moved.eml")}}, {"outDir", path("out")}};
    // value_or turns a missing tally into zeroed counts, so the checks fail instead of
    // dereferencing an empty optional.
    const RunTally converted = tally_run("convert", convert, run("convert", convert)).value_or(RunTally{});
    EXPECT_EQ(converted.pdfs_written, 2u);
    EXPECT_EQ(converted.failed_inputs, std::vector<std::string>{path("moved.eml")});
    EXPECT_EQ(converted.unread_files, 1u);

    const json combine = {{"files", {path("a.eml"), path("c.msg"), path("b.eml")}}, {"outFile", path("all")}};
    // Combining around c.msg still writes one PDF. Its failure counts as one unread file and names
    // no input.
    const RunTally combined = tally_run("combine", combine, run("combine", combine)).value_or(RunTally{});
    EXPECT_EQ(combined.pdfs_written, 1u);
    EXPECT_TRUE(combined.failed_inputs.empty());
    EXPECT_EQ(combined.unread_files, 1u);

    // Nothing combined, or the call refused: every input gave no PDF.
    const json nothing = {{"files", {path("c.msg"), path("moved.eml")}}, {"outFile", path("none")}};
    const std::vector<std::string> both{path("c.msg"), path("moved.eml")};
    // Both inputs fail, so nothing is combined: no PDF is counted and both are named, in the order
    // chosen.
    const RunTally failed = tally_run("combine", nothing, run("combine", nothing)).value_or(RunTally{});
    EXPECT_EQ(failed.pdfs_written, 0u);
    EXPECT_EQ(failed.failed_inputs, both);
    const RunTally refused =
        tally_run("convert", nothing, CommandAnswer{false, "conversion task failed: gone"}).value_or(RunTally{});
    EXPECT_EQ(refused.pdfs_written, 0u);
    EXPECT_EQ(refused.failed_inputs, both);
}

}  // namespace
}  // namespace brevane::testing
