// The walk over inputs: which files a folder gives, and how each message reaches the
// destination, in order, until a delivery fails.
#include "input_walk.h"
#include "run_fixtures.h"

#include <gtest/gtest.h>

#include <fstream>

namespace brevane {
namespace {

namespace fs = std::filesystem;

// The folder mixes letter case, a bare ".eml", a double extension, a directory named like a
// message and two links. The expected list therefore pins the rule: only regular files and live
// links ending in .eml, .msg or .mbox, in any case, are listed. They are sorted by byte value, so
// capitals come first. The directory, its inner file, the dangling link, ".eml" and "ab.eml.bak"
// all stay out.
TEST(ListEmailFiles, ExtensionsOrderAndEntryKinds) {
    const testing::ScratchFolder scratch("list");
    const fs::path dir = scratch.path();
    for (const char* name : {"b.EML", "a.eml", "C.Msg", "d.mbox", "e.txt", ".eml", "ab.eml.bak", "Z.eml"}) {
        std::ofstream(dir / name) << "x";
    }
    fs::create_directory(dir / "f.eml");
    std::ofstream(dir / "f.eml" / "inner.eml") << "x";
    fs::create_symlink(dir / "a.eml", dir / "link.eml");
    fs::create_symlink(dir / "missing", dir / "dangling.eml");
    const auto listed = list_email_files(dir);
    ASSERT_TRUE(listed);
    std::vector<std::string> names;
    for (const auto& path : *listed) names.push_back(path.filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"C.Msg", "Z.eml", "a.eml", "b.EML", "d.mbox", "link.eml"}));
    // A folder that does not exist gives no value at all, not an empty list.
    EXPECT_FALSE(list_email_files(dir / "absent"));
}

TEST(WalkInput, MessagesReachTheDestinationInOrderUntilOneFails) {
    const testing::ScratchFolder scratch("walk");
    const fs::path input = testing::write_input(
        scratch.path() / "box.mbox", "From a\n" + testing::simple_eml("one") + "From b\n" + testing::simple_eml("two") +
                                         "From c\n" + testing::simple_eml("three"));
    // Both cases read the same three-message mbox. files_read is the summary's count after the
    // walk, and lines holds each report line cut at its first " | ".
    const struct {
        std::uint64_t fail_at;  // the delivery that fails, 0 for none
        std::vector<std::string> lines, subjects;
        std::uint64_t files_read;
        std::string why;
    } cases[] = {
        {0,
         {"box.mbox: mbox with 3 message(s)", "box.mbox #1: -> place 1", "box.mbox #2: -> place 2",
          "box.mbox #3: -> place 3"},
         {"one", "two", "three"},
         1,
         "every message, numbered as counted"},
        {2,
         {"box.mbox: mbox with 3 message(s)", "box.mbox #1: -> place 1"},
         {"one", "two"},
         0,
         "the failed message gets no line, later ones are not rendered, the file is not counted as read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        PdfDocument shared = new_pdf_document();
        std::vector<std::string> subjects;
        // Stands in for the destination. It checks that the shared document is the one passed and
        // records each subject. It fails when summary.messages equals fail_at, and otherwise
        // answers "place N". summary.messages already counts the message in hand, so the first
        // delivery sees 1. With fail_at 2, "two" is recorded, then the walk stops.
        const auto deliver = [&](PdfDocument& document, const MessageSection& first,
                                 ConvertSummary& summary) -> std::expected<std::string, ConvertError> {
            EXPECT_EQ(&document, &shared);
            subjects.push_back(first.subject);
            if (summary.messages == c.fail_at) return std::unexpected(ConvertError{ConvertErrorKind::Failed, "full"});
            return "place " + std::to_string(summary.messages);
        };
        testing::StringReport report;
        // The report and the destination are bound together here, and the third member is left at
        // its default.
        InputWalk walk{report, Destination{&shared, deliver}, {}};
        const auto done = walk_input(walk, input);
        EXPECT_EQ(done.has_value(), c.fail_at == 0);
        std::vector<std::string> line_starts;
        // Cutting at " | " keeps the test free of the per-message detail that follows.
        for (const std::string& line : report.lines()) line_starts.push_back(line.substr(0, line.find(" | ")));
        EXPECT_EQ(line_starts, c.lines);
        EXPECT_EQ(subjects, c.subjects);
        EXPECT_EQ(walk.counts.summary.files_read, c.files_read);
    }
}

}  // namespace
}  // namespace brevane
