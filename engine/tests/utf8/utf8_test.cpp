/*
 * Checks lossy UTF-8 decoding, which turns each maximal ill-formed subpart into the replacement
 * character EF BF BD, and the encoding of single code points, where surrogates and values past
 * 0x10FFFF also become that character.
 */
#include "utf8.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

TEST(DecodeUtf8Lossy, MaximalSubparts) {
    // A truncated but valid start of a sequence is one subpart, while an overlong or surrogate
    // lead makes each byte its own: E2 82 gives one replacement, F0 80 80 80 gives four.
    const struct { std::string_view in, out, why; } cases[] = {
        {"abc", "abc", "ASCII passes"},
        {std::string_view("a\0b", 3), std::string_view("a\0b", 3), "NUL is data"},
        {"\xC3\xA9", "\xC3\xA9", "two-byte sequence"},
        {"\xC3\x28", "\xEF\xBF\xBD(", "lead without continuation"},
        {"\xE2\x82", "\xEF\xBF\xBD", "truncated three-byte sequence is one subpart"},
        {"\xF0\x80\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "overlong: each byte"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "surrogate: each byte"},
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "above U+10FFFF"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", "four-byte sequence"},
        {"\xF0\x9F\x98", "\xEF\xBF\xBD", "truncated four-byte sequence"},
        {"\xFF", "\xEF\xBF\xBD", "never a lead byte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(decode_utf8_lossy(c.in), c.out);
        // Validity is taken from the table: input is valid exactly when lossy decoding leaves it
        // unchanged.
        EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out);
    }
}

TEST(AppendUtf8, EncodesAndReplacesInvalidScalars) {
    const struct { char32_t cp; std::string_view out; } cases[] = {
        {U'A', "A"}, {0xE9, "\xC3\xA9"}, {0x20AC, "\xE2\x82\xAC"}, {0x1F600, "\xF0\x9F\x98\x80"},
        {0xD800, "\xEF\xBF\xBD"}, {0x110000, "\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        std::string out;
        append_utf8(out, c.cp);
        EXPECT_EQ(out, c.out) << std::hex << static_cast<std::uint32_t>(c.cp);
    }
}

}  // namespace
}  // namespace brevane
