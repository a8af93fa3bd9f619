// combine_emails: one PDF from a list of files, in the given order, with numbered names
// beside a taken one and the run's failures.
#include "run_fixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace brevane {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;
using testing::StringReport;
using testing::write_input;

std::vector<std::string> file_names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(CombineEmails, TakenNamesGetNumbers) {
    const std::string long_stem(250, 'x');
    const struct {
        std::string requested;
        std::vector<std::string> existing;
        std::string written, why;
    } cases[] = {
        {"report.pdf", {}, "report.pdf", "a free name is used unchanged"},
        {"report.pdf", {"report.pdf"}, "report (2).pdf", "the number goes before the extension"},
        {"report.pdf", {"report.pdf", "report (2).pdf"}, "report (3).pdf", "the first free number"},
        {"notes", {"notes"}, "notes (2)", "no extension"},
        {".hidden", {".hidden"}, ".hidden (2)", "a leading dot starts no extension"},
        {"a.b.pdf", {"a.b.pdf"}, "a.b (2).pdf", "only the last dot"},
        {long_stem + ".pdf",
         {long_stem + ".pdf"},
         std::string(247, 'x') + " (2).pdf",
         "the stem is cut so the numbered name fits 255 bytes"},
        {"nul.pdf", {}, "_nul.pdf", "a Windows device name gets a leading '_'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const ScratchFolder scratch("combine-names");
        const fs::path in = scratch.path() / "in", out = scratch.path() / "out";
        fs::create_directories(in);
        fs::create_directories(out);
        for (const std::string& name : c.existing) write_input(out / name, "keep");
        const fs::path input = write_input(in / "m.eml", testing::simple_eml("Hi"));
        StringReport report;
        const std::vector<std::string> inputs = {input.string()};
        const auto summary = combine_emails(inputs, (out / c.requested).string(), report);
        ASSERT_TRUE(summary) << report.text;
        EXPECT_EQ(summary->out_file, (out / c.written).string());
        EXPECT_NE(report.text.find("COMBINED: 1 message(s) -> " + (out / c.written).string() + " ("), std::string::npos)
            << report.text;
        EXPECT_TRUE(testing::read_file(out / c.written).starts_with("%PDF-1.4"));
        for (const std::string& name : c.existing) EXPECT_EQ(testing::read_file(out / name), "keep") << name;
        EXPECT_EQ(file_names(out).size(), c.existing.size() + 1);
    }
}

TEST(CombineEmails, FailuresEndTheCall) {
    const ScratchFolder scratch("combine-failures");
    const fs::path good = write_input(scratch.path() / "good.eml", testing::simple_eml("Hi"));
    const fs::path cfb = write_input(scratch.path() / "bad.msg", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
    const fs::path missing = scratch.path() / "missing.eml";
    const fs::path folder = scratch.path() / "folder.eml";
    fs::create_directories(folder);
    const fs::path no_folder = scratch.path() / "nowhere" / "out.pdf";
    const struct {
        std::vector<std::string> inputs;
        std::string out_file, message;
        std::vector<std::string> line_starts;
        std::string why;
    } cases[] = {
        {{}, "x.pdf", "choose at least one email file to combine", {}, "an empty list"},
        {{good.string()},
         folder.string(),
         folder.string() + ": is a folder, not a file \u2014 choose a filename for the combined PDF",
         {},
         "the output path names a folder"},
        {{missing.string(), folder.string(), cfb.string()},
         (scratch.path() / "none.pdf").string(),
         "none of the chosen files could be read as an email \u2014 nothing was written",
         {missing.string() + ": cannot read: No such file or directory",
          folder.string() + ": cannot read: ", "bad.msg: CFB container but not readable as .msg: "},
         "nothing readable; a folder in the list is an unreadable input"},
        {{good.string()},
         no_folder.string(),
         no_folder.string() + ": cannot write the combined PDF: No such file or directory",
         {"good.eml: -> section 1 | "},
         "the output's folder is never created"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        StringReport report;
        const auto result = combine_emails(c.inputs, c.out_file, report);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, ConvertErrorKind::Failed);
        EXPECT_EQ(result.error().message, c.message);
        const auto lines = report.lines();
        ASSERT_EQ(lines.size(), c.line_starts.size()) << report.text;  // no COMBINED, no SUMMARY
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_TRUE(lines[i].starts_with(c.line_starts[i])) << lines[i];
        }
    }
    EXPECT_FALSE(fs::exists(scratch.path() / "none.pdf"));
    EXPECT_FALSE(fs::exists(no_folder.parent_path()));
}

}  // namespace
}  // namespace brevane
