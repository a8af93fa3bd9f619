// A writer killed while it writes a large PDF, and one whose file system fills up: the
// output folder holds whole PDFs only, never part of one and nothing else.
#include "program_runner.h"

#include <brevane/convert.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>

namespace brevane {
namespace {

namespace fs = std::filesystem;
using testing::passes_qpdf_check;
using testing::ScratchFolder;

// The sanitizer build runs everything several times slower: a twentieth of the data
// shows the same, since the moments are spread over whatever the write takes.
#ifdef __SANITIZE_ADDRESS__
constexpr std::uint64_t kAttachmentBytes = 5u << 20;
#else
constexpr std::uint64_t kAttachmentBytes = 100u << 20;
#endif
constexpr int kAttachments = 3;
constexpr int kMoments = 20;

// Base64 of bytes that no compression shrinks, in lines of 76 characters.
void write_base64_noise(std::ofstream& out, std::uint64_t size, std::uint64_t seed) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string line;
    for (std::uint64_t done = 0; done < size; done += 57) {
        line.clear();
        for (int group = 0; group < 19; ++group) {
            seed ^= seed << 13;
            seed ^= seed >> 7;
            seed ^= seed << 17;
            for (int shift = 0; shift < 24; shift += 6) line += kAlphabet[(seed >> shift) & 63];
        }
        line += "\r\n";
        out << line;
    }
}

// One message with `count` attachments of `size` bytes each.
fs::path write_message_with_attachments(const fs::path& path, int count, std::uint64_t size) {
    std::ofstream out(path, std::ios::binary);
    out << "From: Sender <sender@example.org>\r\nTo: to@example.org\r\nSubject: Large attachments\r\n"
           "Date: Mon, 1 Jan 2024 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"part\"\r\n\r\n"
           "--part\r\nContent-Type: text/plain\r\n\r\nSee the attachments.\r\n";
    for (int i = 1; i <= count; ++i) {
        out << "--part\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
               "Content-Disposition: attachment; filename=\"data"
            << i << ".bin\"\r\n\r\n";
        write_base64_noise(out, size, 0x9E3779B97F4A7C15u * static_cast<std::uint64_t>(i));
    }
    out << "--part--\r\n";
    return path;
}

fs::path write_large_message(const fs::path& path) {
    return write_message_with_attachments(path, kAttachments, kAttachmentBytes);
}

pid_t start_process(const std::function<void()>& child) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        child();
        ::_exit(0);
    }
    return pid;
}

pid_t start_program(const std::vector<std::string>& arguments) {
    return start_process([&] {
        const std::string program = testing::brevane_binary().string();
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    });
}

// The /proc entry of the file that the process holds open in `folder` (an unnamed one
// reads "{folder}/#{inode} (deleted)"), or "" while it has none.
std::string open_output(pid_t pid, const fs::path& folder) {
    const std::string prefix = folder.string() + "/";
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const fs::path target = fs::read_symlink(entry.path(), error);
        if (!error && target.string().starts_with(prefix)) return entry.path().string();
    }
    return {};
}

// Kills the process once its output holds `target` bytes; false when it ended first.
bool kill_at(pid_t pid, const fs::path& folder, std::uint64_t target) {
    std::string output;
    for (;;) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return false;
        if (output.empty()) {
            // The output opens just before its one long write, which is then watched
            // without a pause: a short write passes between two looks otherwise.
            output = open_output(pid, folder);
            if (output.empty()) ::usleep(500);
            continue;
        }
        struct stat written {};
        if (::stat(output.c_str(), &written) == 0 && static_cast<std::uint64_t>(written.st_size) >= target) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return true;
        }
    }
}

// Every entry is a whole PDF under a visible name: `kept` ones untouched, any other
// passes qpdf --check. Removes the others for the next moment and returns how many there
// were.
int expect_only_whole_pdfs(const fs::path& folder, const std::vector<std::string>& kept) {
    int found = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (std::find(kept.begin(), kept.end(), name) != kept.end()) continue;
        EXPECT_TRUE(entry.is_regular_file() && name.ends_with(".pdf") && !name.starts_with(".")) << name;
        EXPECT_TRUE(passes_qpdf_check(entry.path())) << name;
        fs::remove(entry.path());
        ++found;
    }
    return found;
}

// Most moments must fall inside the write, or the test shows nothing. On a busy machine
// the writer often finishes between two looks at its output, so a moment that missed is
// tried again; only when kMaxRuns runs have not brought kMinimumKills does the test fail.
constexpr int kMinimumKills = kMoments * 3 / 4;
constexpr int kMaxRuns = kMoments * 5;

struct Moments {
    int killed_while_writing = 0;  // killed before the PDF was named
    int runs = 0;
};

// Starts the writer once to learn the PDF's size, then once for each of kMoments moments,
// killed once its output holds that many twenty-firsts of the size, checking the folder
// after each; the moments that missed come round again while fewer than kMinimumKills
// landed.
Moments kill_during_writes(const std::function<pid_t()>& start, const fs::path& folder,
                           const std::vector<std::string>& kept) {
    int status = 0;
    ::waitpid(start(), &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::uint64_t size = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (std::find(kept.begin(), kept.end(), entry.path().filename().string()) == kept.end())
            size = entry.file_size();
    }
    EXPECT_GT(size, kAttachmentBytes);
    expect_only_whole_pdfs(folder, kept);

    Moments moments;
    std::vector<bool> landed(kMoments + 1, false);
    for (int moment = 1; moments.runs < kMaxRuns; moment = moment % kMoments + 1) {
        if (moments.runs >= kMoments && moments.killed_while_writing >= kMinimumKills) break;
        if (landed[static_cast<std::size_t>(moment)]) continue;
        const std::uint64_t target = size * static_cast<std::uint64_t>(moment) / (kMoments + 1);
        SCOPED_TRACE("killed at " + std::to_string(target) + " of " + std::to_string(size) + " bytes");
        ++moments.runs;
        const bool killed = kill_at(start(), folder, target);
        // A PDF that got its name before the kill shows nothing about a write cut short.
        if (expect_only_whole_pdfs(folder, kept) == 0 && killed) {
            landed[static_cast<std::size_t>(moment)] = true;
            ++moments.killed_while_writing;
        }
    }
    return moments;
}

TEST(InterruptedWrite, KilledConversionLeavesOnlyWholePdfs) {
    ASSERT_TRUE(testing::tools_installed({"qpdf"}));
    const ScratchFolder scratch("killed-convert");
    const fs::path input = write_large_message(scratch.path() / "large.eml");
    const fs::path out = scratch.path() / "out";
    fs::create_directories(out);
    const Moments moments = kill_during_writes(
        [&] {
            return start_program({"--rescue-run", input.string(), out.string()});
        },
        out, {});
    RecordProperty("runs", moments.runs);
    RecordProperty("killed_while_writing", moments.killed_while_writing);
    EXPECT_GE(moments.killed_while_writing, kMinimumKills) << "in " << moments.runs << " runs";
}

class DiscardedReport final : public ReportWriter {
public:
    bool write_fmt(std::string_view) override { return true; }
};

// Combining into a taken name: the numbered file appears whole or not at all, and the
// file under the taken name is never touched. The write is the conversion's; one
// attachment keeps the run time down.
TEST(InterruptedWrite, KilledCombineLeavesOnlyWholePdfs) {
    ASSERT_TRUE(testing::tools_installed({"qpdf"}));
    const ScratchFolder scratch("killed-combine");
    const fs::path large = write_message_with_attachments(scratch.path() / "large.eml", 1, kAttachmentBytes);
    const fs::path out = scratch.path() / "out";
    fs::create_directories(out);
    const fs::path taken = out / "Combined.pdf";
    std::ofstream(taken) << "kept";
    const Moments moments = kill_during_writes(
        [&] {
            return start_process([&] {
                DiscardedReport report;
                const std::vector<std::string> inputs = {large.string()};
                if (!combine_emails(inputs, taken.string(), report)) ::_exit(1);
            });
        },
        out, {"Combined.pdf"});
    RecordProperty("runs", moments.runs);
    RecordProperty("killed_while_writing", moments.killed_while_writing);
    EXPECT_GE(moments.killed_while_writing, kMinimumKills) << "in " << moments.runs << " runs";
    EXPECT_EQ(testing::read_file(taken), "kept");
}

// A conversion that fills its file system fails and leaves nothing behind.
TEST(InterruptedWrite, FullFileSystemLeavesNothing) {
    const ScratchFolder scratch("full-convert");
    const fs::path input = write_message_with_attachments(scratch.path() / "m.eml", 1, 256u << 10);
    const testing::SmallFileSystem small(scratch.path() / "small", "64k");
    ASSERT_TRUE(small.mounted()) << "mounting a tmpfs needs root: " << small.error();
    const testing::ToolRun run =
        testing::run_brevane({"--rescue-run", input.string(), (scratch.path() / "small").string()});
    EXPECT_NE(run.exit_code, 0);
    EXPECT_NE((run.out + run.err).find("No space left on device"), std::string::npos) << run.out << run.err;
    EXPECT_TRUE(fs::is_empty(scratch.path() / "small"));
}

// The same with the first name taken: the failure names the file that would have been
// written, so no reader takes the one that is there for damaged, and that one stays.
TEST(InterruptedWrite, FullFileSystemNamesTheFileNotWritten) {
    const ScratchFolder scratch("full-taken");
    const fs::path input = write_message_with_attachments(scratch.path() / "m.eml", 1, 256u << 10);
    const fs::path folder = scratch.path() / "small";
    const testing::SmallFileSystem small(folder, "64k");
    ASSERT_TRUE(small.mounted()) << "mounting a tmpfs needs root: " << small.error();
    const std::string stem = "Sender - Large attachments - Mon_ 1 Jan 2024";
    const std::vector<std::string> kept = {"Combined.pdf", stem + ".pdf"};  // sorted
    for (const std::string& name : kept) std::ofstream(folder / name) << "kept";

    const testing::ToolRun run = testing::run_brevane({"--rescue-run", input.string(), folder.string()});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.err, (folder / (stem + " (2).pdf")).string() + ": cannot write the PDF: No space left on device\n");

    DiscardedReport report;
    const std::vector<std::string> inputs = {input.string()};
    const auto combined = combine_emails(inputs, (folder / "Combined.pdf").string(), report);
    ASSERT_FALSE(combined);
    EXPECT_EQ(combined.error().message,
              (folder / "Combined (2).pdf").string() + ": cannot write the combined PDF: No space left on device");

    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, kept);
    for (const std::string& name : kept) EXPECT_EQ(testing::read_file(folder / name), "kept") << name;
}

}  // namespace
}  // namespace brevane
