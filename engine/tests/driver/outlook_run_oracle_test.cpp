// An Outlook file from the corpus in a conversion run, checked by other readers: the PDF
// by qpdf and poppler-utils, the embedded and placed JPEG against msgconvert's reading.
#include "run_fixtures.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

namespace fs = std::filesystem;
using testing::run_tool;
using testing::files_in;
using testing::ScratchFolder;
using testing::StringReport;
using testing::tool_output;

TEST(OutlookRun, CorpusMessageWithRtfBodyAndJpeg) {
    const auto corpus = testing::corpus_dir();
    ASSERT_TRUE(testing::tools_installed({"qpdf", "pdftotext", "pdfdetach", "pdfimages", "msgconvert"}));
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
    EXPECT_EQ(run_tool({"qpdf", "--check", pdfs[0].string()}).exit_code, 0);
    EXPECT_NE(tool_output({"pdftotext", "-enc", "UTF-8", pdfs[0].string(), "-"}).value_or("").find("Subject: asdf"),
              std::string::npos);

    // The JPEG, as msgconvert reads it from the .msg, is embedded and placed unchanged.
    const fs::path oracle = scratch.path() / "oracle", detached = scratch.path() / "detached";
    fs::create_directories(oracle);
    fs::create_directories(detached);
    fs::copy_file(input, oracle / "in.msg");
    ASSERT_TRUE(tool_output({"msgconvert", "in.msg"}, {.directory = oracle}));
    const auto expected =
        tool_output({"/usr/bin/python3", "-c",
                     "import email, sys; m = email.message_from_binary_file(open(sys.argv[1], 'rb')); "
                     "sys.stdout.buffer.write([p for p in m.walk() if p.get_content_type() == 'image/jpeg'][0]"
                     ".get_payload(decode=True))",
                     (oracle / "in.eml").string()});
    ASSERT_TRUE(expected);
    EXPECT_EQ(expected->size(), 122'784u);
    ASSERT_TRUE(tool_output({"pdfdetach", "-saveall", pdfs[0].string()}, {.directory = detached}));
    ASSERT_TRUE(tool_output({"pdfimages", "-j", pdfs[0].string(), "placed"}, {.directory = detached}));
    const auto saved = files_in(detached);
    ASSERT_EQ(saved.size(), 2u);  // the attachment and the placed image
    for (const fs::path& file : saved) EXPECT_EQ(testing::read_file(file), *expected) << file;
}

}  // namespace
}  // namespace brevane
