/*
 * Checks split_mbox on a table of inputs and expected message lists. Each line that begins with
 * "From " separates messages and is removed together with its own line end, CR included, while the
 * messages keep their text unchanged. Text before the first separator is dropped, data with no
 * separator comes back whole as one message, and empty data gives no message at all.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mime.h"
#include "test_support.h"

namespace brevane {
namespace {

// A separator at the very end, with or without its LF, still opens one more message, which is
// empty. "From" without the space after it is no separator.
TEST(SplitMbox, Cases) {
    using Messages = std::vector<std::string_view>;
    const struct {
        std::string_view in;
        Messages out;
        std::string_view why;
    } cases[] = {
        {"From a\nSubject: x\n\nhi\nFrom b\nSubject: y\n", {"Subject: x\n\nhi\n", "Subject: y\n"}, "two messages"},
        {"From a\r\nSubject: x\r\n\r\nhi\r\nFrom b\r\nSubject: y\r\n",
         {"Subject: x\r\n\r\nhi\r\n", "Subject: y\r\n"},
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

}  // namespace
}  // namespace brevane
