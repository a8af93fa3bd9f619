// Outlook files in a conversion run: classification by content.
#include "run_fixtures.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

namespace fs = std::filesystem;
using testing::files_in;
using testing::ScratchFolder;
using testing::StringReport;
using testing::write_input;

// The literal holds no zero byte, so the const char* constructor keeps all eight bytes.
const std::string kCfbSignature = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

// Both inputs are named in.msg, so only the bytes decide the reading: the full signature marks an
// Outlook container, which the reader then refuses. A seven-byte prefix falls back to being read
// as one message.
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
        // One line for the file and one SUMMARY line, whichever way the file was read.
        ASSERT_EQ(lines.size(), 2u) << report.text;
        EXPECT_TRUE(lines[0].starts_with(c.line_start)) << lines[0];
        EXPECT_TRUE(lines[1].starts_with("SUMMARY: 1 input file(s), ")) << lines[1];
        // The length tells the cases apart: the signature case must fail with NothingWritten and
        // leave the output folder empty.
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

}  // namespace
}  // namespace brevane
