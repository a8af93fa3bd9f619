/*
 * Checks filetime_to_text on fixed values. A FILETIME counts 100-nanosecond ticks from 1601-01-01
 * UTC, and the text is cut to the minute. The largest 64-bit values still give years past 9999.
 */
#include <gtest/gtest.h>

#include "msg.h"
#include "properties.h"

namespace brevane {
namespace {

// 116444736000000000 ticks is the Unix epoch, so one tick less falls in the last minute of 1969,
// and a value of 1 rounds down to the first minute of 1601.
TEST(FiletimeToText, Cases) {
    const struct {
        std::uint64_t filetime;
        std::string_view text;
    } cases[] = {
        {116444736000000000, "1970-01-01 00:00 UTC"}, {1, "1601-01-01 00:00 UTC"},
        {116444735999999999, "1969-12-31 23:59 UTC"}, {std::uint64_t{1} << 63, "30828-09-14 02:48 UTC"},
        {~std::uint64_t{0}, "60056-05-28 05:36 UTC"},
    };
    for (const auto& c : cases) EXPECT_EQ(filetime_to_text(c.filetime), c.text) << c.filetime;
}

}  // namespace
}  // namespace brevane
