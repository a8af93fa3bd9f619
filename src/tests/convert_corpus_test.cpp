// Every third-party message and mailbox of the shared corpus converts through the real
// program: one line per message, a SUMMARY line, valid PDFs, inputs left as they were.
#include "program_runner.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

namespace brevane {
namespace {

namespace fs = std::filesystem;

// Mailbox messages start at every line whose first five bytes are "From ".
std::size_t mailbox_messages(const std::string& bytes) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < bytes.size();) {
        // compare with fewer than five bytes left is nonzero, so a short last line counts as no
        // message. For "From a\nx\nFrom b" the count is 2.
        if (bytes.compare(pos, 5, "From ") == 0) ++count;
        const std::size_t end = bytes.find('\n', pos);
        // A last line without a newline has already been checked, so the scan ends.
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    return count;
}

TEST(ConvertCorpus, EveryMessageConverts) {
    const auto corpus = testing::corpus_dir();
    ASSERT_TRUE(testing::tools_installed({"qpdf"}));
    const testing::ScratchFolder scratch("corpus");
    // A report line holds the file name, " #n" for mailbox messages, the PDF name and its byte
    // count, where the body came from, the part and attachment counts, and an optional list of
    // notes.
    const std::regex message_line(
        R"(^(.+?)( #[0-9]+)?: -> (.+\.pdf) \(([0-9]+) bytes\) \| body from (text/plain|text/html \(rendered as text; )"
        R"(layout not kept\)|none) \([0-9]+ chars\) \| parts [0-9]+ \| images inline [0-9]+ \| attachments embedded )"
        R"([0-9]+ \| unsupported chars [0-9]+( \| notes: [^\n]+)?$)");
    std::vector<fs::path> inputs;
    for (const auto& entry : fs::recursive_directory_iterator(corpus / "eml")) {
        if (entry.is_regular_file()) inputs.push_back(entry.path());
    }
    for (const auto& entry : fs::directory_iterator(corpus / "mbox")) inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
    // A floor on the corpus size, so a moved or emptied corpus fails instead of passing with no
    // inputs.
    ASSERT_GE(inputs.size(), 70u);

    for (const fs::path& input : inputs) {
        SCOPED_TRACE(input.string());
        const std::string bytes = testing::read_file(input);
        const std::string name = input.filename().string();
        // Only a .mbox file that starts with a From_ line is split. Any other input is one
        // message.
        const bool is_mailbox = bytes.starts_with("From ") && name.ends_with(".mbox");
        const std::size_t messages = is_mailbox ? mailbox_messages(bytes) : 1;
        const fs::path out = scratch.path() / name;

        const auto run = testing::run_brevane({"--rescue-run", input.string(), out.string()});
        EXPECT_EQ(testing::read_file(input), bytes) << "input unchanged";
        EXPECT_EQ(run.exit_code, messages > 0 ? 0 : 3);
        std::vector<std::string> lines;
        std::istringstream in(run.out);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        const std::size_t first = is_mailbox ? 1 : 0;
        // A mailbox line comes first when there is one, then one line per message, then the
        // SUMMARY.
        ASSERT_EQ(lines.size(), first + messages + 1) << run.out;
        if (is_mailbox) {
            EXPECT_EQ(lines[0], name + ": mbox with " + std::to_string(messages) + " message(s)");
        }
        std::uint64_t total = 0;
        for (std::size_t i = 0; i < messages; ++i) {
            std::smatch match;
            ASSERT_TRUE(std::regex_match(lines[first + i], match, message_line)) << lines[first + i];
            EXPECT_EQ(match[1].str(), name);
            EXPECT_EQ(match[2].str(), is_mailbox ? " #" + std::to_string(i + 1) : "");
            const fs::path pdf = out / match[3].str();
            // The size in the report must be the size on disk. The sizes are summed for the
            // SUMMARY check below.
            EXPECT_EQ(fs::file_size(pdf), std::stoull(match[4]));
            total += std::stoull(match[4]);
            EXPECT_TRUE(testing::passes_qpdf_check(pdf)) << pdf;
        }
        EXPECT_TRUE(lines.back().starts_with("SUMMARY: 1 input file(s), 1 read, 0 failed, " + std::to_string(messages) +
                                             " message(s) -> " + std::to_string(total) + " PDF byte(s) in "))
            << lines.back();
    }
}

}  // namespace
}  // namespace brevane
