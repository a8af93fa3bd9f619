#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mime.h"
#include "test_support.h"

namespace brevane {
namespace {

// Python's mailbox module splits the same files; it also drops the line break before
// each "From " line, which we keep, so the comparison strips trailing line breaks.
TEST(SplitMbox, CorpusAgreesWithPythonMailbox) {
    const auto corpus = testing::corpus_dir();
    std::vector<std::string> paths;
    std::string sizes;
    for (const auto& entry : std::filesystem::directory_iterator(corpus / "mbox")) {
        const std::string data = testing::read_file(entry.path());
        if (!data.starts_with("From ")) continue;  // Python keeps a leading text that we drop
        paths.push_back(entry.path().string());
        for (std::string_view message : split_mbox(data)) {
            while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.remove_suffix(1);
            sizes += std::to_string(message.size()) + " ";
        }
        sizes += "\n";
    }
    std::vector<std::string> command = {
        "python3", "-c",
        "import mailbox, sys\n"
        "for path in sys.argv[1:]:\n"
        "    for m in mailbox.mbox(path):\n"
        "        sys.stdout.write(str(len(m.as_bytes(unixfrom=False).rstrip(b'\\r\\n'))) + ' ')\n"
        "    sys.stdout.write('\\n')"};
    command.insert(command.end(), paths.begin(), paths.end());
    const auto expected = testing::tool_output(command);
    ASSERT_TRUE(expected);
    EXPECT_EQ(sizes, *expected);
}

}  // namespace
}  // namespace brevane
