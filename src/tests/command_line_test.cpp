/*
 * Runs the built program with many argument lists and checks which mode it picks, what it writes
 * to standard output and standard error, and its exit code: 2 for usage errors, 3 when nothing
 * could be written, and 101 when the desktop mode cannot start. The first test walks a table of
 * rows against files in one scratch folder, removing the output folder before each row so its
 * absence after a refused run can be checked. The second runs the rescue mode under strace with
 * the loader's file listing, to see which libraries it maps and whether any thread or process
 * starts. The third puts the binary beside a missing or broken desktop module and checks the
 * one-line failure.
 */
#include "program_runner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>

namespace brevane {
namespace {

namespace fs = std::filesystem;
using testing::run_brevane;
using testing::without_timing;

// Standard error of every row that ends with exit code 2 for too few paths, matched whole.
constexpr std::string_view kUsage = "usage: brevane --rescue-run <file.eml|file.msg|file.mbox|folder> <out-dir>\n";
// The whole standard error of each row expected to reach the desktop mode, which exits with 101
// once no display can be opened.
constexpr std::string_view kNoWindow =
    "thread 'main' failed at run_desktop: error while running Brevane: cannot open a display for the window\n";

TEST(CommandLine, ArgumentsModesAndExitCodes) {
    // Without a display the desktop mode cannot open its window and says so.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    const testing::ScratchFolder scratch("command-line");
    const fs::path dir = scratch.path();
    const std::string mail = (dir / "one.eml").string();
    // A minimal message with CRLF line ends. The rows marked "*" convert it, and the checks below
    // expect its report line first.
    std::ofstream(mail) << "From: a@example.org\r\nSubject: Hi\r\n\r\nHello\r\n";
    const std::string empty = (dir / "empty").string();
    // An existing folder that holds no email, for the row whose run finds nothing to convert and
    // exits 3.
    fs::create_directory(empty);
    const std::string file = (dir / "plain-file").string();
    // A plain file, so naming it as the output location is refused with exit 2.
    std::ofstream(file) << "x";
    const std::string out = (dir / "out").string();
    const std::string flag = "--rescue-run";
    // The whole standard output of the empty-folder row, after without_timing has masked the
    // seconds as T and the rate as R.
    const std::string summary_none =
        "SUMMARY: 0 input file(s), 0 read, 0 failed, 0 message(s) -> 0 PDF byte(s) in T s (R msg/s); "
        "messages with unsupported characters: 0 (0 chars in total, each printed as '?')\n";

    // One row per argument list. `why` names the row in SCOPED_TRACE, so a failure shows which
    // list broke.
    const struct {
        std::vector<std::string> arguments;
        int exit_code;
        std::string err;  // exact, or the start of it when `err_is_prefix`
        bool err_is_prefix;
        std::string out;  // exact after the timing is masked; "*" = ends with a SUMMARY line
        std::string why;
    } cases[] = {
        {{flag}, 2, std::string(kUsage), false, "", "the flag alone"},
        {{flag, out}, 2, std::string(kUsage), false, "", "one path"},
        {{flag, flag}, 2, std::string(kUsage), false, "", "nothing but flags"},
        {{mail, flag, out}, 0, "", false, "*", "the flag between the paths"},
        {{flag, flag, mail, out}, 0, "", false, "*", "the flag twice"},
        {{flag, mail, out, "ignored"}, 0, "", false, "*", "a further argument is ignored"},
        {{flag, empty, out},
         3,
         "Nothing was written: no email files found in " + empty +
             " \u2014 Brevane reads .eml, .msg and .mbox files.\n",
         false,
         summary_none,
         "folder without email"},
        {{flag, mail, file},
         2,
         file + ": is a file, not a folder \u2014 choose a different output location\n",
         false,
         "",
         "output folder names a file"},
        {{"--RESCUE-RUN", flag, out},
         3,
         "Nothing was written: 1 of 1 file(s) could not be read as an email",
         true,
         "",
         "the flag in capitals is a path"},
        {{flag, "-x", out}, 3, "Nothing was written: 1 of 1 file(s)", true, "", "a dash argument is a path"},
        {{}, 101, std::string(kNoWindow), false, "", "no arguments: desktop mode"},
        {{"--Rescue-Run", mail, out}, 101, std::string(kNoWindow), false, "", "flag in other case"},
        {{"--rescue-run=x", mail, out}, 101, std::string(kNoWindow), false, "", "flag with a value"},
        {{"--rescue-run ", mail, out}, 101, std::string(kNoWindow), false, "", "flag with a blank"},
        {{mail, out}, 101, std::string(kNoWindow), false, "", "paths without the flag"},
        {{flag, "\xFF.eml", out}, 101, "brevane: an argument is not valid UTF-8 text\n", false, "", "not UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Earlier converting rows leave the output folder behind. Removing it first lets the check
        // at the end see only what this row's run created.
        fs::remove_all(out);
        const auto run = run_brevane(c.arguments);
        EXPECT_EQ(run.exit_code, c.exit_code);
        // The prefix rows are the two where a flag-like argument is taken as the input path. That
        // path names no file, so the message goes on with details not pinned here.
        if (c.err_is_prefix) {
            EXPECT_TRUE(run.err.starts_with(c.err)) << run.err;
        } else {
            EXPECT_EQ(run.err, c.err);
        }
        // For a converted row the PDF name and sizes vary. Only the start of the first report line
        // and a SUMMARY counting one file and one message are checked.
        if (c.out == "*") {
            EXPECT_TRUE(run.out.starts_with("one.eml: -> ")) << run.out;
            EXPECT_NE(run.out.find("\nSUMMARY: 1 input file(s), 1 read, 0 failed, 1 message(s) -> "), std::string::npos)
                << run.out;
        } else if (c.err_is_prefix) {
            // The unreadable path is reported on standard output, followed by a SUMMARY that
            // counts it as the one failed file.
            EXPECT_TRUE(
                run.out.find("cannot read: No such file or directory\nSUMMARY: 1 input file(s), 0 read, 1 failed") !=
                std::string::npos)
                << run.out;
        } else {
            EXPECT_EQ(without_timing(run.out), c.out);
        }
        // Usage errors and the desktop mode must stop before touching the output location. Rows
        // ending in 0 or 3 may create it, so they are not checked here.
        if (c.exit_code == 2 || c.exit_code == 101) {
            EXPECT_FALSE(fs::exists(out)) << "no output folder is created";
        }
    }
}

// A message with `attachments` base64 parts of `encoded_bytes` each: valid base64 text in
// 76-character lines.
std::string message_with_base64(std::size_t attachments, std::size_t encoded_bytes) {
    constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string message = "From: a@example.org\r\nSubject: large\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
                          "--b\r\nContent-Type: text/plain\r\n\r\nHello\r\n";
    // Each attachment part follows the plain text part under the same boundary b.
    for (std::size_t i = 0; i < attachments; ++i) {
        message += "--b\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n\r\n";
        std::string line(76, 'A');
        // Whole lines are written until at least `encoded_bytes` characters are out, so the size
        // rounds up: 16 MiB is 16,777,216 characters, which takes 220,753 lines of 76, or
        // 16,777,228 characters.
        for (std::size_t done = 0; done < encoded_bytes; done += line.size()) {
            // Every character comes from the 64-letter alphabet and 76 is a multiple of 4, so each
            // line is valid base64 without padding. The index mixes line, column and attachment
            // number so that lines differ.
            for (std::size_t k = 0; k < line.size(); ++k) line[k] = kAlphabet[(done / 76 * 7 + k * 13 + i) % 64];
            message.append(line).append("\r\n");
        }
    }
    // The closing delimiter ends the multipart body.
    return message + "--b--\r\n";
}

// The command-line mode maps the C and C++ run-time libraries and nothing of the desktop,
// and runs on its one thread, for a small message and for 64 MiB of base64 attachments
// (the engine's largest decoding job). The dynamic loader lists what it maps
// (LD_DEBUG=files, set for the program alone); strace sees every thread or process started.
TEST(CommandLine, MapsNoDesktopLibraryAndStartsNoThread) {
    ASSERT_TRUE(testing::tools_installed({"strace"}));
    const testing::ScratchFolder scratch("lean");
    const fs::path dir = scratch.path();
    std::ofstream(dir / "small.eml") << "From: a@example.org\r\nSubject: Hi\r\n\r\nHello\r\n";
    // Four attachments of 16 MiB of base64 text each make the roughly 64 MiB named above.
    std::ofstream(dir / "large.eml", std::ios::binary) << message_with_base64(4, std::size_t{16} << 20);
    // The sanitizer build's own libraries, and its leak check, which clones a tracer at exit.
    const std::regex allowed(R"((ld-linux-x86-64\.so\.2|libc\.so\.6|libm\.so\.6|libstdc\+\+\.so\.6|)"
                             R"(libgcc_s\.so\.1|libasan\.so\.\d+|libubsan\.so\.\d+))");
    // The child gets the caller's sanitizer options with the leak check appended, so its exit-time
    // clone does not land in the trace.
    const char* const sanitizer_options = std::getenv("ASAN_OPTIONS");
    const std::string detect_no_leaks =
        "ASAN_OPTIONS=" + std::string(sanitizer_options == nullptr ? "" : sanitizer_options) + ":detect_leaks=0";
    for (const std::string name : {"small.eml", "large.eml"}) {
        SCOPED_TRACE(name);
        const fs::path trace = dir / "trace.txt";
        // strace follows every child (-f) and writes only the calls that create threads or
        // processes to the trace file. Through -E it hands the loader listing and sanitizer
        // options to the traced program.
        const auto run = testing::run_brevane({"--rescue-run", (dir / name).string(), (dir / "out").string()},
                                              {"strace", "-f", "-qq", "-e", "trace=clone,clone3,fork,vfork", "-o",
                                               trace.string(), "-E", "LD_DEBUG=files", "-E", detect_no_leaks});
        // With LD_DEBUG on, standard error is long, so only its last 2,000 characters are printed.
        EXPECT_EQ(run.exit_code, 0) << run.err.substr(run.err.size() - std::min<std::size_t>(run.err.size(), 2000));
        std::set<std::string> mapped;
        // A loader line gives a full path after file= and then a bracketed number. Only the file
        // name is kept for the allow-list.
        static const std::regex loaded(R"(file=(\S+) \[\d+\];  (needed|dynamically loaded) by)");
        for (std::sregex_iterator it(run.err.begin(), run.err.end(), loaded), end; it != end; ++it) {
            mapped.insert(fs::path((*it)[1].str()).filename().string());
        }
        // Without the loader's listing the set would be empty, and the allow-list loop would pass
        // having checked nothing.
        EXPECT_TRUE(mapped.contains("libc.so.6")) << "the loader's list was read";
        for (const std::string& library : mapped) EXPECT_TRUE(std::regex_match(library, allowed)) << library;
        // strace writes a line only for a traced call, so an empty file means no clone, clone3,
        // fork or vfork happened in any process.
        EXPECT_EQ(testing::read_file(trace), "") << "no thread or process is started";
    }
}

// The desktop mode lives in a module beside the program: one that is missing or is no
// module stops the start with the loader's reason and exit code 101.
TEST(CommandLine, DesktopModuleThatCannotLoad) {
    const testing::ScratchFolder scratch("module");
    // The copy runs from the scratch folder, so the desktop module is looked for next to it, where
    // each row decides what lies.
    const fs::path program = scratch.path() / "brevane";
    fs::copy_file(testing::brevane_binary(), program);
    const fs::path module = scratch.path() / "brevane-desktop.so";
    const std::string prefix = "thread 'main' failed at load_desktop_module: error while running Brevane: ";
    const struct {
        std::string module_bytes;  // empty: no module at all
        std::string_view reason;
        std::string_view why;
    } cases[] = {
        {"", "cannot open shared object file", "missing"},
        {std::string(4096, 'x'), "invalid ELF header", "not a shared object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Each row starts without a module.
        fs::remove(module);
        // An empty module_bytes leaves the file missing. Otherwise 4,096 bytes of 'x' make a file
        // that is no shared object.
        if (!c.module_bytes.empty()) std::ofstream(module) << c.module_bytes;
        // No arguments selects the desktop mode, which loads the module first and fails here.
        const auto run = testing::run_tool({program.string()});
        EXPECT_EQ(run.exit_code, 101);
        EXPECT_TRUE(run.err.starts_with(prefix + module.string() + ": ")) << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        // The message holds exactly one newline, at its end.
        EXPECT_TRUE(run.err.ends_with("\n") && run.err.find('\n') == run.err.size() - 1) << "one line: " << run.err;
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace
}  // namespace brevane
