// An Outlook file from the corpus in a conversion run, checked by other readers: the PDF
// by qpdf and poppler-utils, the embedded and placed JPEG against msgconvert's reading.
#include "render_eml.h"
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

// Each attached message holds the same image, which cannot be placed: the note is raised
// once per attached message and said once on the line, with its count.
TEST(OutlookRun, NoteOfEveryAttachedMessageSaidOnce) {
    constexpr int kAttached = 100;
    testing::MsgFixture fixture;
    testing::add_message(fixture, "", 32, "Many", "Top body.");
    for (int i = 0; i < kAttached; ++i) {
        std::string number = std::to_string(i);
        number.insert(0, 8 - number.size(), '0');  // eight digits, each name its own
        const std::string attachment = "__attach_version1.0_#" + number + "/";
        fixture.fixed(attachment, 8, {{0x0003, 0x3705, 5}}).unicode(attachment, 0x3707, "inner.msg");
        const std::string inner = attachment + "__substg1.0_3701000D/";
        testing::add_message(fixture, inner, 24, "Inner", "Inner body.");
        const std::string image = inner + "__attach_version1.0_#00000000/";
        fixture.fixed(image, 8, {{0x0003, 0x3705, 1}})
            .unicode(image, 0x3707, "logo.png")
            .unicode(image, 0x370E, "image/png")
            .binary(image, 0x3701, testing::bytes_of("not a png"));
    }
    const ScratchFolder scratch("outlook-repeated-note");
    const auto file = fixture.build(scratch.path() / "many.msg");
    ASSERT_FALSE(file.empty()) << testing::kFixtureWriterFailed;
    StringReport report;
    ASSERT_TRUE(convert_emails((scratch.path() / "many.msg").string(), (scratch.path() / "out").string(), report));
    const auto lines = report.lines();
    ASSERT_EQ(lines.size(), 2u);
    const std::string count = std::to_string(kAttached);
    EXPECT_TRUE(lines[0].ends_with(" | nested messages " + count + " | unsupported chars 0 | notes: logo.png" +
                                   std::string(kImageNotPlacedNote) + " (" + count + " times)"))
        << lines[0];
}

}  // namespace
}  // namespace brevane
