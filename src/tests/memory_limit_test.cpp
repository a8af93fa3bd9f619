// Memory that runs out after an input was read whole, under an address-space limit in a
// child process: the run goes on without that input, a combined PDF keeps nothing of it,
// and the report says why.
#include "program_runner.h"

#include <brevane/convert.h>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "run_fixtures.h"

namespace brevane {
namespace {

namespace fs = std::filesystem;
using testing::lines_of;
using testing::ScratchFolder;
using testing::StringReport;

// AddressSanitizer cannot run under an address-space limit: its own mappings fail first.
#ifndef __SANITIZE_ADDRESS__

// The large part of each failing input: it fits in memory once, not twice.
constexpr std::uint64_t kLargeBytes = std::uint64_t{128} << 20;
// What the child may map beyond the large input it reads; far less than kLargeBytes.
constexpr std::uint64_t kRoomBytes = std::uint64_t{64} << 20;

std::uint64_t address_space_bytes() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// Runs `run` in a child process whose address space may grow by kLargeBytes + kRoomBytes;
// the report it writes lands in `report_file`. Returns the child's exit code.
int run_with_memory_limit(const fs::path& report_file, const std::function<bool(ReportWriter&)>& run) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        rlimit limit{};
        ::getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = address_space_bytes() + kLargeBytes + kRoomBytes;
        if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(100);
        StringReport report;
        const bool done = run(report);
        std::ofstream(report_file, std::ios::binary) << report.text;
        ::_exit(done ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// `head`, kLargeBytes of NUL (a hole: nothing is written to disk), then `tail`.
fs::path write_large(const fs::path& path, const std::string& head, const std::string& tail) {
    std::ofstream(path, std::ios::binary) << head;
    fs::resize_file(path, head.size() + kLargeBytes);
    std::ofstream(path, std::ios::binary | std::ios::app) << tail;
    return path;
}

std::string with_attachment(const std::string& subject, const std::string& file_name, const std::string& base64) {
    return "From: Ann <ann@example.org>\nSubject: " + subject +
           "\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=B\n\n--B\nContent-Type: text/plain\n\n"
           "See the file.\n--B\nContent-Type: text/plain; name=" +
           file_name + "\nContent-Disposition: attachment; filename=" + file_name +
           "\nContent-Transfer-Encoding: base64\n\n" + base64 + "\n--B--\n";
}

// A mailbox whose first message joins (with an attachment) before its second, a text of
// kLargeBytes, cannot be decoded.
fs::path write_mailbox(const fs::path& path) {
    const std::string separator = "From ann@example.org Mon Jan  1 00:00:00 2024\n";
    return write_large(path,
                       separator + with_attachment("Boxed", "lost-1.txt", "bG9zdA==") + "\n" + separator +
                           "From: Ann <ann@example.org>\nSubject: Huge text\n\n",
                       "\nend\n");
}

class MemoryLimit : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testing::tools_installed({"qpdf", "pdfdetach"}));
        write_mailbox(mailbox_);
        // Its second attachment, of kLargeBytes, cannot be copied once its first is in.
        write_large(large_message_,
                    "From: Bo <bo@example.org>\nSubject: Large\nMIME-Version: 1.0\n"
                    "Content-Type: multipart/mixed; boundary=B\n\n--B\nContent-Type: text/plain\n\nTwo files.\n"
                    "--B\nContent-Type: text/plain; name=lost-2.txt\nContent-Disposition: attachment; "
                    "filename=lost-2.txt\n\nlost\n--B\nContent-Type: application/octet-stream\n"
                    "Content-Transfer-Encoding: binary\nContent-Disposition: attachment; filename=zeros.bin\n\n",
                    "\n--B--\n");
        std::ofstream(first_) << "From: Ann <ann@example.org>\nSubject: First\n\nHello.\n";
        std::ofstream(kept_) << with_attachment("Kept", "kept.txt", "a2VwdA==");
    }

    const ScratchFolder scratch_{"memory-limit"};
    const fs::path mailbox_ = scratch_.path() / "box.mbox", large_message_ = scratch_.path() / "large.eml",
                   first_ = scratch_.path() / "first.eml", kept_ = scratch_.path() / "kept.eml";
};

// The combined PDF is the one the other files make alone, byte for byte: no page, object
// or embedded file of the failed ones, not even the mailbox's first message, which the
// report does not list either.
TEST_F(MemoryLimit, CombineKeepsNothingOfAFileThatRunsOutMidway) {
    const fs::path all = scratch_.path() / "all.pdf", report_file = scratch_.path() / "report.txt";
    const std::vector<std::string> inputs = {mailbox_.string(), first_.string(), large_message_.string(),
                                             kept_.string()};
    const int exit_code = run_with_memory_limit(
        report_file, [&](ReportWriter& report) { return combine_emails(inputs, all.string(), report).has_value(); });
    ASSERT_EQ(exit_code, 0) << testing::read_file(report_file);

    const auto lines = lines_of(testing::read_file(report_file));
    ASSERT_EQ(lines.size(), 6u) << testing::read_file(report_file);
    EXPECT_EQ(lines[0], mailbox_.string() + ": read, but too large to convert in memory");
    EXPECT_TRUE(lines[1].starts_with("first.eml: -> section 1 | ")) << lines[1];
    EXPECT_EQ(lines[2], large_message_.string() + ": read, but too large to convert in memory");
    EXPECT_TRUE(lines[3].starts_with("kept.eml: -> section 2 | ")) << lines[3];
    EXPECT_TRUE(lines[4].starts_with("COMBINED: 2 message(s) -> " + all.string() + " (")) << lines[4];
    EXPECT_TRUE(lines[5].starts_with("SUMMARY: 4 input file(s), 2 read, 2 failed, 2 message(s)")) << lines[5];

    EXPECT_TRUE(testing::passes_qpdf_check(all));
    EXPECT_EQ(testing::tool_output({"pdfdetach", "-list", all.string()}), "1 embedded files\n1: kept.txt\n");
    StringReport ignored;
    const fs::path alone = scratch_.path() / "alone.pdf";
    const std::vector<std::string> others = {first_.string(), kept_.string()};
    ASSERT_TRUE(combine_emails(others, alone.string(), ignored)) << ignored.text;
    EXPECT_TRUE(testing::read_file(all) == testing::read_file(alone)) << "the PDF differs from the others' alone";
}

// One PDF per message: the message written before memory ran out stays, and is listed;
// the file counts as failed, for the reason that holds.
TEST_F(MemoryLimit, ConversionKeepsTheMessagesWrittenBefore) {
    const fs::path out = scratch_.path() / "out", report_file = scratch_.path() / "report.txt";
    const int exit_code = run_with_memory_limit(report_file, [&](ReportWriter& report) {
        return convert_emails(mailbox_.string(), out.string(), report).has_value();
    });
    ASSERT_EQ(exit_code, 0) << testing::read_file(report_file);

    const auto lines = lines_of(testing::read_file(report_file));
    ASSERT_EQ(lines.size(), 4u) << testing::read_file(report_file);
    EXPECT_EQ(lines[0], "box.mbox: mbox with 2 message(s)");
    EXPECT_TRUE(lines[1].starts_with("box.mbox #1: -> Ann - Boxed -.pdf (")) << lines[1];
    EXPECT_EQ(lines[2], mailbox_.string() + ": read, but too large to convert in memory");
    EXPECT_TRUE(lines[3].starts_with("SUMMARY: 1 input file(s), 0 read, 1 failed, 1 message(s)")) << lines[3];
    EXPECT_EQ(testing::files_in(out), std::vector<fs::path>{out / "Ann - Boxed -.pdf"});
    EXPECT_TRUE(testing::passes_qpdf_check(out / "Ann - Boxed -.pdf"));
}

#endif

}  // namespace
}  // namespace brevane
