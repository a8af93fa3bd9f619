/*
 * Checks base64 encoding against the RFC 4648 vectors, which cover empty input and all three
 * padding cases: two, one or no '=' as the input length mod 3 is 1, 2 or 0.
 */
#include "base64.h"

#include <gtest/gtest.h>

#include "bytes.h"

namespace brevane {
namespace {

// The test vectors of RFC 4648 section 10.
TEST(EncodeBase64, Rfc4648Vectors) {
    const struct {
        std::string_view bytes, text;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& c : cases) EXPECT_EQ(encode_base64(as_byte_span(c.bytes)), c.text) << c.bytes;
}

}  // namespace
}  // namespace brevane
