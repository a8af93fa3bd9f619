/*
 * Checks which code pages decode_with_code_page reports as supported, and that stream names use
 * four upper-case hex digits each for the id and the type.
 */
#include <gtest/gtest.h>

#include "msg.h"
#include "properties.h"

namespace brevane {
namespace {

TEST(DecodeWithCodePage, SupportedList) {
    for (const std::uint32_t page : {0u,    932u,  936u,  949u,  950u,   1200u,  1250u,  1251u,  1252u,  1253u, 1254u,
                                     1255u, 1256u, 1257u, 1258u, 20127u, 20936u, 28591u, 51936u, 51949u, 65001u})
        EXPECT_TRUE(decode_with_code_page("a", page).supported) << page;
    for (const std::uint32_t page : {1u, 874u, 1249u, 1259u, 50220u, 0xFFFFFFFFu})
        EXPECT_FALSE(decode_with_code_page("a", page).supported) << page;
}

TEST(PropertyStreamName, UpperCaseHex) {
    EXPECT_EQ(property_stream_name(0x0037, 0x001F), "__substg1.0_0037001F");
    EXPECT_EQ(property_stream_name(0xABCD, 0x0102), "__substg1.0_ABCD0102");
}

}  // namespace
}  // namespace brevane
