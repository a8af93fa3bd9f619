/*
 * Runs the brevane program through run_brevane with each argument list from a scratch folder, and
 * checks exit code, stderr and stdout. --rescue-run is recognised only when spelled exactly, and
 * may appear anywhere and more than once; the first two other arguments are input and output, and
 * further ones are ignored. Fewer than two paths gives the usage line and exit 2; an input that
 * yields nothing gives exit 3. Without the exact flag the program enters desktop mode, which exits
 * 101 here because no display is available.
 */
#include "program_runner.h"

#include <gtest/gtest.h>

#include <fstream>

namespace brevane {
namespace {

namespace fs = std::filesystem;
using testing::run_brevane;
using testing::without_timing;

// Printed on stderr, with exit code 2, whenever fewer than two paths follow the flag.
constexpr std::string_view kUsage = "usage: brevane --rescue-run <file.eml|file.msg|file.mbox|folder> <out-dir>\n";
// What desktop mode reports, with exit code 101, when it cannot open a window.
constexpr std::string_view kNoWindow = "error while running Brevane: cannot open a display for the window\n";

TEST(CommandLine, ArgumentsModesAndExitCodes) {
    // Without a display the desktop mode cannot open its window and says so.
    unsetenv("DISPLAY");
    // The Wayland variable is cleared as well as DISPLAY, so neither kind of display is named.
    unsetenv("WAYLAND_DISPLAY");
    const testing::ScratchFolder scratch("command-line");
    const fs::path dir = scratch.path();
    const std::string mail = (dir / "one.eml").string();
    std::ofstream(mail) << "From: a@example.org\r\nSubject: Hi\r\n\r\nHello\r\n";
    const std::string empty = (dir / "empty").string();
    fs::create_directory(empty);
    const std::string file = (dir / "plain-file").string();
    std::ofstream(file) << "x";
    const std::string out = (dir / "out").string();
    const std::string flag = "--rescue-run";
    // The timing figures appear as T and R only after without_timing has masked them; this is the
    // summary for a run that found no email files.
    const std::string summary_none =
        "SUMMARY: 0 input file(s), 0 read, 0 failed, 0 message(s) -> 0 PDF byte(s) in T s (R msg/s); "
        "messages with unsupported characters: 0 (0 chars in total, each printed as '?')\n";

    const struct {
        std::vector<std::string> arguments;
        int exit_code;
        std::string err;       // exact, or the start of it when `err_is_prefix`
        bool err_is_prefix;
        std::string out;       // exact after the timing is masked; "*" = ends with a SUMMARY line
        std::string why;
    } cases[] = {
        {{flag}, 2, std::string(kUsage), false, "", "the flag alone"},
        {{flag, out}, 2, std::string(kUsage), false, "", "one path"},
        {{flag, flag}, 2, std::string(kUsage), false, "", "nothing but flags"},
        {{mail, flag, out}, 0, "", false, "*", "the flag between the paths"},
        {{flag, flag, mail, out}, 0, "", false, "*", "the flag twice"},
        {{flag, mail, out, "ignored"}, 0, "", false, "*", "a further argument is ignored"},
        {{flag, empty, out}, 3, "Nothing was written: no email files found in " + empty +
             " \u2014 Brevane reads .eml, .msg and .mbox files.\n", false, summary_none, "folder without email"},
        {{flag, mail, file}, 2, file + ": is a file, not a folder \u2014 choose a different output location\n", false, "",
         "output folder names a file"},
        {{"--RESCUE-RUN", flag, out}, 3, "Nothing was written: 1 of 1 file(s) could not be read as an email", true, "",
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
        // Removing the output folder before each run keeps an earlier case's folder from
        // satisfying, or spoiling, the check that no folder is created.
        fs::remove_all(out);
        const auto run = run_brevane(c.arguments, dir);
        EXPECT_EQ(run.exit_code, c.exit_code);
        if (c.err_is_prefix) {
            EXPECT_TRUE(run.err.starts_with(c.err)) << run.err;
        } else {
            EXPECT_EQ(run.err, c.err);
        }
        // "*" rows read one.eml, which holds one message, so stdout starts with its line and
        // contains a summary counting one file, one read and one message.
        if (c.out == "*") {
            EXPECT_TRUE(run.out.starts_with("one.eml: -> ")) << run.out;
            EXPECT_NE(run.out.find("\nSUMMARY: 1 input file(s), 1 read, 0 failed, 1 message(s) -> "), std::string::npos)
                << run.out;
        } else if (c.err_is_prefix) {
            EXPECT_TRUE(run.out.find("cannot read: No such file or directory\nSUMMARY: 1 input file(s), 0 read, 1 failed")
                        != std::string::npos) << run.out;
        } else {
            EXPECT_EQ(without_timing(run.out), c.out);
        }
        // Only usage errors and desktop-mode runs are required to leave no output folder behind.
        if (c.exit_code == 2 || c.exit_code == 101) {
            EXPECT_FALSE(fs::exists(out)) << "no output folder is created";
        }
    }
}

}  // namespace
}  // namespace brevane
