/*
 * Checks split_mbox on a table of small inputs and on every file in the corpus's mbox folder,
 * where the message sizes must match those that Python's mailbox module finds. The corpus test
 * runs Python once, in one shell command, over all the chosen paths. Each output line holds the
 * sizes of one file's messages, and the paths are passed in the same order in which sizes is
 * filled, so the two strings line up line by line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mime.h"
#include "test_support.h"

namespace brevane {
namespace {

TEST(SplitMbox, Cases) {
    using Messages = std::vector<std::string_view>;
    // A separator line is removed along with its line end. Empty data gives no message, and data
    // without any separator is returned whole.
    const struct { std::string_view in; Messages out; std::string_view why; } cases[] = {
        {"From a\nSubject: x\n\nhi\nFrom b\nSubject: y\n", {"Subject: x\n\nhi\n", "Subject: y\n"}, "two messages"},
        {"From a\r\nSubject: x\r\n\r\nhi\r\nFrom b\r\nSubject: y\r\n", {"Subject: x\r\n\r\nhi\r\n", "Subject: y\r\n"},
         "CR LF stays, the separator's CR goes with it"},
        {"From a\nFrom: x\nfrom y\n>From z\n", {"From: x\nfrom y\n>From z\n"}, "not separators; '>From' unchanged"},
        {"From a\nx\nFrom b\n", {"x\n", ""}, "ends with a separator"},
        {"From a\nx\nFrom b", {"x\n", ""}, "ends with a separator without LF"},
        {"From a\nFrom b\nx", {"", "x"}, "two separators in a row"},
        {"junk\nmore\nFrom a\nx", {"x"}, "text before the first separator dropped"},
        {"no separator\nFrom", {"no separator\nFrom"}, "a short line is no separator: whole data"},
        {"", {}, "empty data"},
        {"From \n", {""}, "just a separator"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(split_mbox(c.in), c.out);
    }
}

// Python's mailbox module splits the same files; it also drops the line break before
// each "From " line, which we keep, so the comparison strips trailing line breaks.
TEST(SplitMbox, CorpusAgreesWithPythonMailbox) {
    const auto corpus = testing::corpus_dir();
    std::string paths, sizes;
    for (const auto& entry : std::filesystem::directory_iterator(corpus / "mbox")) {
        const std::string data = testing::read_file(entry.path());
        if (!data.starts_with("From ")) continue;  // Python keeps a leading text that we drop
        // Each path is wrapped in single quotes and appended after the script, so Python receives
        // it in sys.argv in the order the sizes were written.
        paths += " '" + entry.path().string() + "'";
        for (std::string_view message : split_mbox(data)) {
            while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.remove_suffix(1);
            sizes += std::to_string(message.size()) + " ";
        }
        sizes += "\n";
    }
    // The script sits inside shell double quotes. In C++ each four-backslash group becomes two
    // backslashes, and the shell turns those into one, so Python sees the escapes \r\n and \n. The
    // literal line breaks survive inside the quotes and give the script its lines.
    const auto expected = testing::run_command(
        "python3 -c \"import mailbox, sys\n"
        "for path in sys.argv[1:]:\n"
        "    for m in mailbox.mbox(path):\n"
        "        sys.stdout.write(str(len(m.as_bytes(unixfrom=False).rstrip(b'\\\\r\\\\n'))) + ' ')\n"
        "    sys.stdout.write('\\\\n')\"" + paths);
    // A failed command yields no value, and comparing sizes against it would mean nothing.
    ASSERT_TRUE(expected);
    EXPECT_EQ(sizes, *expected);
}

}  // namespace
}  // namespace brevane
