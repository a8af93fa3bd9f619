/*
 * Tests the UTF-8 and UTF-16 helpers: lossy decoding that replaces each maximal ill-formed subpart
 * with the replacement character EF BF BD, encoding of single code points, UTF-16 to UTF-8 with
 * unpaired surrogates replaced or kept, taking and skipping characters by code point, and cutting
 * a byte budget from either end without splitting a character. Where two functions must agree,
 * such as decode and validate or take and skip, one loop checks both, so their rules cannot drift
 * apart.
 */
#include "utf8.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

TEST(DecodeUtf8Lossy, MaximalSubparts) {
    // A truncated but otherwise valid start of a sequence becomes one replacement, while bytes
    // that can never begin a valid sequence there, such as an overlong or surrogate lead, each
    // become their own: E2 82 gives one, F0 80 80 80 gives four.
    const struct {
        std::string_view in, out, why;
    } cases[] = {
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
    // Surrogates and values above 0x10FFFF are not scalar values, so they encode as the
    // replacement character rather than as their bit pattern.
    const struct {
        char32_t cp;
        std::string_view out;
    } cases[] = {
        {U'A', "A"},
        {0xE9, "\xC3\xA9"},
        {0x20AC, "\xE2\x82\xAC"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0xD800, "\xEF\xBF\xBD"},
        {0x110000, "\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        std::string out;
        append_utf8(out, c.cp);
        EXPECT_EQ(out, c.out) << std::hex << static_cast<std::uint32_t>(c.cp);
    }
}

TEST(AppendUtf16, PairsAndUnpairedSurrogates) {
    // The kept column writes a lone surrogate as a three-byte sequence of its own value, which
    // is_valid_utf8 rejects, so kept output is valid only when the unpaired count is zero.
    const struct {
        std::u16string_view in;
        std::string_view replaced, kept, why;
    } cases[] = {
        {u"a\u00E9\u20AC", "a\xC3\xA9\xE2\x82\xAC", "a\xC3\xA9\xE2\x82\xAC", "no surrogates"},
        {u"\xD83D\xDE00", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", "a pair is one code point"},
        {u"\xD83Dx", "\xEF\xBF\xBDx", "\xED\xA0\xBDx", "high surrogate without its low one"},
        {u"x\xDE00", "x\xEF\xBF\xBD", "x\xED\xB8\x80", "low surrogate alone"},
        {u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD", "\xED\xB8\x80\xED\xA0\xBD", "a pair the wrong way round"},
        {u"\xD83D", "\xEF\xBF\xBD", "\xED\xA0\xBD", "cut off at the end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::string replaced, kept, from_bytes;
        const std::size_t unpaired = append_utf16(replaced, c.in, UnpairedSurrogate::Replace);
        EXPECT_EQ(replaced, c.replaced);
        // Both modes must report the same count of unpaired surrogates.
        EXPECT_EQ(append_utf16(kept, c.in, UnpairedSurrogate::Keep), unpaired);
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(is_valid_utf8(kept), unpaired == 0);
        std::string bytes;
        // Each unit is written low byte first to build the little-endian form; the extra 0x41 byte
        // makes the length odd, and append_utf16le must drop it and still match the Replace run in
        // output and count.
        for (const char16_t unit : c.in) bytes += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
        EXPECT_EQ(append_utf16le(from_bytes, bytes + "\x41"), unpaired) << "a last odd byte is left out";
        EXPECT_EQ(from_bytes, c.replaced);
    }
}

TEST(TakeChars, CountsCodePoints) {
    std::string text;
    // The 130 characters alternate a one-byte and a three-byte character, so the first 120 are 60
    // of each: 60 + 60 * 3 = 240 bytes.
    for (int i = 0; i < 130; ++i) text += (i % 2 == 0) ? "a" : "\xE4\xB8\xAD";
    const struct {
        std::string_view text;
        std::size_t n;
        std::string_view taken, why;
    } cases[] = {
        {text, 120, std::string_view(text).substr(0, 60 + 60 * 3), "one- and three-byte characters"},
        {text, 0, "", "none"},
        {"ab", 5, "ab", "more than there are"},
        {"\xE2\x82x", 1, "\xE2\x82", "a truncated sequence counts as its maximal subpart"},
        {"\xFF\xFEx", 2, "\xFF\xFE", "each stray byte counts once"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string taken = take_chars(c.text, c.n);
        EXPECT_EQ(taken, c.taken);
        // Take and skip must split at the same point, so their concatenation gives back the whole
        // text.
        EXPECT_EQ(taken + skip_chars(c.text, c.n), c.text) << "skip_chars keeps the rest";
    }
}

TEST(Utf8CutWithin, SplitsNoCharacter) {
    // The prefix keeps whole characters from the start and the suffix from the end, each at most
    // max_bytes long; for "a\xC3\xA9z" within 2 bytes the split two-byte character is dropped,
    // leaving "a" and "z". In the stray-byte row, "a" and its three continuation bytes form one
    // 4-byte unit that cannot fit in 3, so the prefix is empty.
    const struct {
        std::string_view text;
        std::size_t max_bytes;
        std::string_view prefix, suffix, why;
    } cases[] = {
        {"abc", 3, "abc", "abc", "fits whole"},
        {"abc", 2, "ab", "bc", "ASCII cut anywhere"},
        {"a\xC3\xA9z", 2, "a", "z", "a two-byte character that would be split is left out"},
        {"a\xC3\xA9z", 3, "a\xC3\xA9", "\xC3\xA9z", "a two-byte character that fits is kept"},
        {"\xE4\xB8\xAD\xE4\xB8\xAD", 5, "\xE4\xB8\xAD", "\xE4\xB8\xAD", "three-byte characters"},
        {"\xF0\x9F\x98\x80", 3, "", "", "no whole character fits"},
        {"abc", 0, "", "", "no room"},
        {"a\x80\x80\x80"
         "b",
         3, "", "b", "stray continuation bytes go with the character before them, cut whole"},
        {"\x80\x80"
         "ab",
         3,
         "\x80\x80"
         "a",
         "ab", "an end never starts with a continuation byte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string_view prefix = utf8_prefix_within(c.text, c.max_bytes);
        const std::string_view suffix = utf8_suffix_within(c.text, c.max_bytes);
        EXPECT_EQ(prefix, c.prefix);
        EXPECT_EQ(suffix, c.suffix);
        // Results are views into the input, not copies: the prefix begins at the text's first byte
        // and the suffix ends at its last.
        EXPECT_EQ(prefix.data(), c.text.data()) << "a view of the text's start";
        EXPECT_EQ(suffix.data() + suffix.size(), c.text.data() + c.text.size()) << "a view of the text's end";
    }
}

}  // namespace
}  // namespace brevane
