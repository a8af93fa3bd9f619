/*
 * Checks that the font bytes built into the program, as returned by dejavu_sans_ttf and
 * droid_sans_fallback_ttf, equal byte for byte the files kept under engine/fonts in the source
 * tree.
 */
#include "platform.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace brevane {
namespace {

TEST(FontData, EmbeddedBytesEqualTheCommittedFiles) {
    const struct {
        std::span<const std::uint8_t> embedded;
        const char* file;
    } cases[] = {
        {dejavu_sans_ttf(), "DejaVuSans.ttf"},
        {droid_sans_fallback_ttf(), "DroidSansFallback.ttf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto expected = testing::read_bytes(testing::source_dir() / "engine/fonts" / c.file);
        // An empty read would let an empty embedded span compare equal, so that case stops the
        // test here.
        ASSERT_FALSE(expected.empty());
        EXPECT_TRUE(std::equal(c.embedded.begin(), c.embedded.end(), expected.begin(), expected.end()));
    }
}

}  // namespace
}  // namespace brevane
