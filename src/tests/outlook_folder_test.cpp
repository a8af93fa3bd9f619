// The real program on a folder mixing .eml, mailbox and Outlook files, its PDFs checked
// by other readers: qpdf, pdftotext, pdfdetach, olefile and msgconvert.
#include "program_runner.h"
#include "run_fixtures.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

namespace fs = std::filesystem;
using testing::files_in;
using testing::run_tool;
using testing::ScratchFolder;
using testing::tool_output;
using testing::write_input;

// The real program on a folder mixing the three kinds: one PDF per .eml and mailbox
// message, one per Outlook file whatever it holds, each checked by other readers.
TEST(OutlookRun, MixedFolderThroughTheProgram) {
    // Every outside reader used below must be installed; a missing one fails the test instead of
    // skipping it.
    ASSERT_TRUE(testing::tools_installed({"qpdf", "pdftotext", "pdfdetach", "msgconvert"}));
    // olefile is checked through the same system Python that later opens the detached messages.
    ASSERT_TRUE(tool_output({"/usr/bin/python3", "-c", "import olefile"})) << "python3-olefile is not installed";
    const ScratchFolder scratch("outlook-mixed");
    const fs::path in = scratch.path() / "in", out = scratch.path() / "out";
    fs::create_directories(in);
    const auto msg = testing::nested_msg_file();
    // The nested .msg fixture comes back empty when it cannot be built, which stops the test here.
    ASSERT_FALSE(msg.empty()) << "perl OLE::Storage_Lite is needed to build the fixture";
    write_input(in / "c.msg", std::string(msg.begin(), msg.end()));
    write_input(in / "a.eml", testing::simple_eml("Plain one"));
    // Each "From " line starts a mailbox message, so b.mbox holds two messages.
    write_input(in / "b.mbox",
                "From x\n" + testing::simple_eml("Boxed 1") + "From y\n" + testing::simple_eml("Boxed 2"));

    const auto run = testing::run_brevane({"--rescue-run", in.string(), out.string()});
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    const auto lines = testing::lines_of(testing::without_timing(run.out));
    ASSERT_EQ(lines.size(), 6u) << run.out;
    EXPECT_TRUE(lines[0].starts_with("a.eml: -> Ann - Plain one - "));
    EXPECT_EQ(lines[1], "b.mbox: mbox with 2 message(s)");
    const std::string outlook_name = "Ann Example - Quarterly numbers - 2019-04-17 18_40 UTC.pdf";
    const fs::path pdf = out / outlook_name;
    // fs::file_size throws if the PDF is absent, which gtest reports as a failure of this test.
    EXPECT_EQ(lines[4], "c.msg: .msg [IPM.Note] -> " + outlook_name + " (" + std::to_string(fs::file_size(pdf)) +
                            " bytes) | body from body (9 chars) | recipients 0 | attachments embedded 2 | "
                            "images inline 0 | nested messages 2 | unsupported chars 0");
    EXPECT_TRUE(lines[5].starts_with("SUMMARY: 3 input file(s), 3 read, 0 failed, 4 message(s) -> "));
    // Four PDFs: one for a.eml, two for the mailbox and one for c.msg.
    EXPECT_EQ(files_in(out).size(), 4u);

    EXPECT_EQ(run_tool({"qpdf", "--check", pdf.string()}).exit_code, 0);
    const std::string text = tool_output({"pdftotext", "-enc", "UTF-8", pdf.string(), "-"}).value_or("");
    const std::size_t top = text.find("Top body."), child = text.find("Child body."),
                      grandchild = text.find("Grandchild body.");
    // Only the grandchild is asserted found; npos is the largest size_t, so a missing top or child
    // body fails the comparisons below.
    ASSERT_NE(grandchild, std::string::npos) << text;
    EXPECT_LT(top, child);
    EXPECT_LT(child, grandchild);
    EXPECT_NE(text.find("Attached message: level 2"), std::string::npos) << text;

    // Each standalone .msg comes out of the PDF and opens in two other readers.
    const fs::path detached = scratch.path() / "detached";
    fs::create_directories(detached);
    // pdfdetach saves the attachments into its working directory, hence the directory option.
    ASSERT_TRUE(tool_output({"pdfdetach", "-saveall", pdf.string()}, {.directory = detached}));
    for (const std::string name : {"Child note.msg", "Grandchild note.msg"}) {
        SCOPED_TRACE(name);
        const fs::path file = detached / name;
        ASSERT_TRUE(fs::exists(file));
        // Python prints True and a newline only when the file opens as an OLE compound file
        // holding that stream.
        EXPECT_EQ(tool_output({"/usr/bin/python3", "-c",
                               "import olefile, sys; "
                               "print(olefile.OleFileIO(sys.argv[1]).exists('__properties_version1.0'))",
                               file.string()}),
                  "True\n");
        ASSERT_TRUE(tool_output({"msgconvert", file.string()}, {.directory = detached}));
        const fs::path eml = fs::path(file).replace_extension(".eml");
        // Dropping the four characters of ".msg" gives the subject, so "Child note.msg" expects
        // "Subject: Child note".
        const std::string subject = name.substr(0, name.size() - 4);
        EXPECT_NE(testing::read_file(eml).find("Subject: " + subject), std::string::npos);
    }
}

}  // namespace
}  // namespace brevane
