// Outlook files in a conversion run: classification, one PDF and one line per file,
// attached messages as sections and as standalone .msg files that other readers open.
#include "run_fixtures.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

namespace fs = std::filesystem;
using testing::run_command;
using testing::ScratchFolder;
using testing::StringReport;
using testing::write_input;

// The 8-byte compound-file header signature.
const std::string kCfbSignature = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

// Single quotes for the shell commands below; a path containing a single quote would break the
// command.
std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

::testing::AssertionResult has_tools() {
    // The olefile import is checked only when the binaries are present, so a missing binary's
    // failure message is the one returned.
    auto tools = testing::tools_installed({"qpdf", "pdftotext", "pdfdetach", "pdfimages", "msgconvert"});
    if (tools && !run_command("/usr/bin/python3 -c 'import olefile'")) {
        return ::testing::AssertionFailure() << "python3-olefile is not installed";
    }
    return tools;
}

std::string pdf_text(const fs::path& pdf) {
    // Returns an empty string when pdftotext fails, so later searches fail rather than dereference
    // an empty optional.
    return run_command("pdftotext -enc UTF-8 " + quoted(pdf) + " - 2>/dev/null").value_or("");
}

std::vector<fs::path> files_in(const fs::path& dir) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir)) files.push_back(entry.path());
    // Sorted because directory_iterator order is unspecified and the tests index into the result.
    std::sort(files.begin(), files.end());
    return files;
}

// Both inputs are named in.msg, so only their content decides how they are classified.
TEST(OutlookRun, ClassificationByContent) {
    const struct {
        std::string bytes;
        std::string line_start, why;
    } cases[] = {
        {kCfbSignature, "in.msg: CFB container but not readable as .msg: ",
         "the 8 signature bytes alone are an Outlook file, refused by the reader"},
        {kCfbSignature.substr(0, 7), "in.msg: -> ", "7 bytes are never an Outlook file: one message"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const ScratchFolder scratch("outlook-classify");
        const fs::path input = write_input(scratch.path() / "in.msg", c.bytes);
        StringReport report;
        const auto result = convert_emails(input.string(), (scratch.path() / "out").string(), report);
        const auto lines = report.lines();
        ASSERT_EQ(lines.size(), 2u) << report.text;
        EXPECT_TRUE(lines[0].starts_with(c.line_start)) << lines[0];
        EXPECT_TRUE(lines[1].starts_with("SUMMARY: 1 input file(s), ")) << lines[1];
        // The full signature makes the file an Outlook file, which the reader refuses: nothing is
        // written and the run fails with NothingWritten. Seven bytes fall through to being read as
        // one message.
        if (c.bytes.size() > 7) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().kind, ConvertErrorKind::NothingWritten);
            EXPECT_TRUE(lines[1].starts_with("SUMMARY: 1 input file(s), 0 read, 1 failed, 0 message(s)")) << lines[1];
            EXPECT_TRUE(files_in(scratch.path() / "out").empty());
        } else {
            ASSERT_TRUE(result);
            EXPECT_EQ(result->messages, 1u);
        }
    }
}

// The real program on a folder mixing the three kinds: one PDF per .eml and mailbox
// message, one per Outlook file whatever it holds, each checked by other readers.
TEST(OutlookRun, MixedFolderThroughTheProgram) {
    ASSERT_TRUE(has_tools());
    const ScratchFolder scratch("outlook-mixed");
    const fs::path in = scratch.path() / "in", out = scratch.path() / "out";
    fs::create_directories(in);
    // A .msg holding a child message that holds a grandchild; empty when the fixture cannot be
    // built.
    const auto msg = testing::nested_msg_file();
    ASSERT_FALSE(msg.empty()) << "perl OLE::Storage_Lite is needed to build the fixture";
    write_input(in / "c.msg", std::string(msg.begin(), msg.end()));
    write_input(in / "a.eml", testing::simple_eml("Plain one"));
    // Two messages, each introduced by a `From ` line.
    write_input(in / "b.mbox", "From x\n" + testing::simple_eml("Boxed 1") + "From y\n" + testing::simple_eml("Boxed 2"));

    const auto run = testing::run_brevane({"--rescue-run", in.string(), out.string()}, scratch.path());
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    const auto lines = testing::lines_of(testing::without_timing(run.out));
    // Input files are reported in name order. That gives a.eml, the mbox line and its two
    // messages, c.msg, then the summary.
    ASSERT_EQ(lines.size(), 6u) << run.out;
    EXPECT_TRUE(lines[0].starts_with("a.eml: -> Ann - Plain one - "));
    EXPECT_EQ(lines[1], "b.mbox: mbox with 2 message(s)");
    const std::string outlook_name = "Ann Example - Quarterly numbers - 2019-04-17 18_40 UTC.pdf";
    const fs::path pdf = out / outlook_name;
    // The report gives the PDF's byte size, so the expected line is built from the written file.
    EXPECT_EQ(lines[4], "c.msg: .msg [IPM.Note] -> " + outlook_name + " (" + std::to_string(fs::file_size(pdf)) +
                            " bytes) | body from body (9 chars) | recipients 0 | attachments embedded 2 | "
                            "images inline 0 | nested messages 2 | unsupported chars 0");
    EXPECT_TRUE(lines[5].starts_with("SUMMARY: 3 input file(s), 3 read, 0 failed, 4 message(s) -> "));
    EXPECT_EQ(files_in(out).size(), 4u);

    EXPECT_TRUE(run_command("qpdf --check " + quoted(pdf) + " >/dev/null 2>&1"));
    const std::string text = pdf_text(pdf);
    // The attached messages are laid out as sections after their parent, so their bodies must
    // appear in nesting order.
    const std::size_t top = text.find("Top body."), child = text.find("Child body."),
                      grandchild = text.find("Grandchild body.");
    ASSERT_NE(grandchild, std::string::npos) << text;
    EXPECT_LT(top, child);
    EXPECT_LT(child, grandchild);
    EXPECT_NE(text.find("Attached message: level 2"), std::string::npos) << text;

    // Each standalone .msg comes out of the PDF and opens in two other readers.
    const fs::path detached = scratch.path() / "detached";
    fs::create_directories(detached);
    // Extracts the PDF's embedded files; each nested message is embedded as its own .msg.
    ASSERT_TRUE(run_command("cd " + quoted(detached) + " && pdfdetach -saveall " + quoted(pdf) + " >/dev/null 2>&1"));
    for (const std::string name : {"Child note.msg", "Grandchild note.msg"}) {
        SCOPED_TRACE(name);
        const fs::path file = detached / name;
        ASSERT_TRUE(fs::exists(file));
        // olefile must open the extracted file as a compound file with a top-level properties
        // stream.
        EXPECT_EQ(run_command("/usr/bin/python3 -c 'import olefile, sys; "
                              "print(olefile.OleFileIO(sys.argv[1]).exists(\"__properties_version1.0\"))' " +
                              quoted(file)),
                  "True\n");
        ASSERT_TRUE(run_command("cd " + quoted(detached) + " && msgconvert " + quoted(file) + " >/dev/null 2>&1"));
        const fs::path eml = fs::path(file).replace_extension(".eml");
        // The file name without `.msg` is the message's subject.
        const std::string subject = name.substr(0, name.size() - 4);
        EXPECT_NE(testing::read_file(eml).find("Subject: " + subject), std::string::npos);
    }
}

TEST(OutlookRun, CorpusMessageWithRtfBodyAndJpeg) {
    const auto corpus = testing::corpus_dir();
    ASSERT_TRUE(has_tools());
    const ScratchFolder scratch("outlook-corpus");
    const fs::path input = corpus / "msg" / "sample-rtf-attachment.msg";
    const fs::path out = scratch.path() / "out";
    StringReport report;
    const auto result = convert_emails(input.string(), out.string(), report);
    ASSERT_TRUE(result) << result.error().message;
    const auto lines = report.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(" | body from rtf-html ("), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(" | recipients 1 | attachments embedded 1 | images inline 1 | nested messages 0 |"),
              std::string::npos)
        << lines[0];
    const auto pdfs = files_in(out);
    ASSERT_EQ(pdfs.size(), 1u);
    EXPECT_TRUE(run_command("qpdf --check " + quoted(pdfs[0]) + " >/dev/null 2>&1"));
    EXPECT_NE(pdf_text(pdfs[0]).find("Subject: asdf"), std::string::npos);

    // The JPEG, as msgconvert reads it from the .msg, is embedded and placed unchanged.
    const fs::path oracle = scratch.path() / "oracle", detached = scratch.path() / "detached";
    fs::create_directories(oracle);
    fs::create_directories(detached);
    fs::copy_file(input, oracle / "in.msg");
    ASSERT_TRUE(run_command("cd " + quoted(oracle) + " && msgconvert in.msg >/dev/null 2>&1"));
    // Writes the decoded payload of the first image/jpeg part of msgconvert's .eml to stdout.
    const auto expected = run_command(
        "/usr/bin/python3 -c 'import email, sys; m = email.message_from_binary_file(open(sys.argv[1], \"rb\")); "
        "sys.stdout.buffer.write([p for p in m.walk() if p.get_content_type() == \"image/jpeg\"][0]"
        ".get_payload(decode=True))' " +
        quoted(oracle / "in.eml"));
    ASSERT_TRUE(expected);
    // The size is pinned so that picking a different or empty part fails here.
    EXPECT_EQ(expected->size(), 122'784u);
    // `pdfimages -j` writes the placed JPEG stream unchanged under the `placed` prefix, next to
    // the detached attachment.
    ASSERT_TRUE(run_command("cd " + quoted(detached) + " && pdfdetach -saveall " + quoted(pdfs[0]) +
                            " >/dev/null 2>&1 && pdfimages -j " + quoted(pdfs[0]) + " placed"));
    const auto saved = files_in(detached);
    ASSERT_EQ(saved.size(), 2u);  // the attachment and the placed image
    // The attachment and the placed image must both equal msgconvert's JPEG byte for byte.
    for (const fs::path& file : saved) EXPECT_EQ(testing::read_file(file), *expected) << file;
}

}  // namespace
}  // namespace brevane
