/*
 * Unit tests for decode_code_page and for the packed double-byte tables it relies on. A table of
 * cases covers the Windows single-byte pages, UTF-16LE (1200), UTF-8 (65001), the pages read as
 * Latin-1 and the double-byte pages, each checked for both the text and undefined_count. A sweep
 * lists exactly which high bytes each single-byte page leaves undefined, and corpus texts must
 * decode to their UTF-8 twins. unpack_dbcs_table and decode_dbcs are then driven directly with
 * hand-built tables.
 */
#include "codepage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "page_tables.h"
#include "test_support.h"
#include "utf8.h"

namespace brevane {
namespace {

using namespace std::string_view_literals;

constexpr std::string_view kFffd = "\xEF\xBF\xBD";

// Worked rows: 1251 "A\xC0\x98" gives A, U+0410 (D0 90) and one U+FFFD for 0x98; the UTF-16 units
// D83D DE00 combine to 0x10000 + (0x3D << 10) + 0x200 = U+1F600; in "\xE2\x28\xA1" the 0xE2 lead
// is cut short by '(' and 0xA1 stands alone, so two replacements are counted.
TEST(DecodeCodePage, Cases) {
    // Rows holding a zero byte use the sv suffix, because a plain literal converted to string_view
    // stops at the first NUL; "\xEF\xBF\xBD" "A" is split since "\xBDA" would be read as one
    // longer hex escape.
    const struct {
        std::uint32_t page;
        std::string_view bytes, text;
        std::uint64_t count;
        std::string_view why;
    } cases[] = {
        {1252, "\x81\x80", "\xC2\x81\xE2\x82\xAC", 0, "1252 keeps undefined bytes as C1 controls"},
        {0, "\x80\x9D", "\xE2\x82\xAC\xC2\x9D", 0, "page 0 decodes as 1252"},
        {1250, "\x81", kFffd, 1, "1250 replaces and counts an undefined byte"},
        {1251, "A\xC0\x98", "A\xD0\x90\xEF\xBF\xBD", 1, "Cyrillic letter, then the one undefined byte"},
        {1200, "\x41\x00\x42"sv, "A", 1, "odd last byte dropped and counted"},
        {1200, "\x00\xD8\x41\x00"sv,
         "\xEF\xBF\xBD"
         "A",
         1, "high surrogate before a plain unit"},
        {1200, "\x3D\xD8\x00\xDE"sv, "\xF0\x9F\x98\x80", 0, "surrogate pair"},
        {1200, "\x00\xDC\x41\x00"sv,
         "\xEF\xBF\xBD"
         "A",
         1, "lone low surrogate"},
        {1200, "\x00\xD8"sv, kFffd, 1, "high surrogate at the end"},
        {1200, "\x00\xD8\x00\xD8\x00\xDC"sv, "\xEF\xBF\xBD\xF0\x90\x80\x80", 1,
         "second high surrogate starts the pair"},
        {1200, "", "", 0, "empty"},
        {65001, "A\xC3", "A\xEF\xBF\xBD", 1, "truncated sequence at the end"},
        {65001, "\xE2\x28\xA1", "\xEF\xBF\xBD(\xEF\xBF\xBD", 2, "maximal subparts"},
        {65001, "\xF0\x9F\x98", kFffd, 1, "incomplete tail under one replacement"},
        {65001,
         "a\xEF\xBF\xBD"
         "b",
         "a\xEF\xBF\xBD"
         "b",
         0, "a U+FFFD in the input is text"},
        {65001, "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 3, "encoded surrogate"},
        {1201, "\xE9\x00"sv, "\xC3\xA9\x00"sv, 0, "UTF-16BE is not supported: Latin-1"},
        {437, "\x80\xE9", "\xC2\x80\xC3\xA9", 0, "unsupported page: Latin-1"},
        {20127, "\x80\xFF", "\xC2\x80\xC3\xBF", 0, "US-ASCII reads high bytes as Latin-1"},
        {28591, "\x9D", "\xC2\x9D", 0, "Latin-1"},
        {932, "\x82\xA0\xB1", "\xE3\x81\x82\xEF\xBD\xB1", 0, "pair and half-width katakana"},
        {932, "A\x82", "A\xEF\xBF\xBD", 1, "lead byte at the end"},
        {932, "\x81\x7F", "\xEF\xBF\xBD\x7F", 1, "undefined pair with an ASCII trail: the trail is read again"},
        {932, "\x81 x", "\xEF\xBF\xBD x", 1, "trail below the range"},
        {932,
         "\x81\xAD"
         "A",
         "\xEF\xBF\xBD"
         "A",
         1, "undefined pair with a high trail is skipped whole"},
        {932, "\x80\xA0\xFD\xFE\xFF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 5,
         "bytes that are neither characters nor lead bytes"},
        {932, "\xF0\x40", "\xEF\xBF\xBD@", 1, "user-defined area is not decoded"},
        {936, "\x80\xC4\xE3\xBA\xC3", "\xE2\x82\xAC\xE4\xBD\xA0\xE5\xA5\xBD", 0, "euro byte and two pairs"},
        {20936, "\x80\xC4\xE3", "\xE2\x82\xAC\xE4\xBD\xA0", 0, "20936 decodes as 936"},
        {51936, "\x80\xC4\xE3", "\xE2\x82\xAC\xE4\xBD\xA0", 0, "51936 decodes as 936"},
        {936, "\xFF\x81", "\xEF\xBF\xBD\xEF\xBF\xBD", 2, "0xFF, then a lead byte at the end"},
        {949, "\xC7\xD1\x80", "\xED\x95\x9C\xEF\xBF\xBD", 1, "Hangul syllable, then an undefined byte"},
        {51949, "\xC7\xD1", "\xED\x95\x9C", 0, "51949 decodes as 949"},
        {950, "\xA4\xA4\xA3\xE1", "\xE4\xB8\xAD\xE2\x82\xAC", 0, "Han character and the euro sign"},
        {950, "\xC6\xA1\xC7\x40", "\xEF\xBF\xBD\xEF\xBF\xBD@", 2, "extra pairs outside the Windows page"},
        {950, "\x80", kFffd, 1, "0x80 is undefined"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const CodePageText result = decode_code_page(c.page, c.bytes);
        EXPECT_EQ(result.text, c.text);
        EXPECT_EQ(result.undefined_count, c.count);
    }
}

// Decodes each byte 0x80-0xFF alone and collects the ones counted as undefined; as b rises, the
// list comes out ascending and must equal the expected one exactly, so an extra or missing byte
// fails. For 1256, no byte may be undefined.
TEST(DecodeCodePage, SingleBytePagesLeaveTheirOwnBytesUndefined) {
    const std::map<std::uint32_t, std::vector<std::uint8_t>> undefined = {
        {1250, {0x81, 0x83, 0x88, 0x90, 0x98}},
        {1251, {0x98}},
        {1253, {0x81, 0x88, 0x8A, 0x8C, 0x8D, 0x8E, 0x8F, 0x90, 0x98, 0x9A, 0x9C, 0x9D, 0x9E, 0x9F, 0xAA, 0xD2, 0xFF}},
        {1254, {0x81, 0x8D, 0x8E, 0x8F, 0x90, 0x9D, 0x9E}},
        {1255, {0x81, 0x8A, 0x8C, 0x8D, 0x8E, 0x8F, 0x90, 0x9A, 0x9C, 0x9D, 0x9E, 0x9F,
                0xCA, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xFB, 0xFC, 0xFF}},
        {1256, {}},
        {1257, {0x81, 0x83, 0x88, 0x8A, 0x8C, 0x90, 0x98, 0x9A, 0x9C, 0x9F, 0xA1, 0xA5}},
        {1258, {0x81, 0x8A, 0x8D, 0x8E, 0x8F, 0x90, 0x9A, 0x9D, 0x9E}},
    };
    for (const auto& [page, bytes] : undefined) {
        SCOPED_TRACE(page);
        std::vector<std::uint8_t> found;
        for (int b = 0x80; b <= 0xFF; ++b) {
            const char byte = static_cast<char>(b);
            if (decode_code_page(page, std::string_view(&byte, 1)).undefined_count != 0) {
                found.push_back(static_cast<std::uint8_t>(b));
            }
        }
        EXPECT_EQ(found, bytes);
    }
}

// gb2312 texts are decoded with page 936. An empty encoded file fails the case, since decoding
// nothing would match an empty twin without testing anything.
TEST(DecodeCodePage, CorpusTextsDecodeToTheirUtf8Twins) {
    const auto corpus = testing::corpus_dir();
    const struct {
        std::string_view name;
        std::uint32_t page;
    } cases[] = {
        {"shift_jis", 932}, {"gbk", 936}, {"gb2312", 936}, {"cp949", 949}, {"big5", 950},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto dir = corpus / "eml" / "cjk";
        const std::string encoded = testing::read_file(dir / (std::string(c.name) + ".txt"));
        const std::string twin = testing::read_file(dir / (std::string(c.name) + "-utf8.txt"));
        ASSERT_FALSE(encoded.empty());
        const CodePageText result = decode_code_page(c.page, encoded);
        EXPECT_EQ(result.undefined_count, 0u);
        EXPECT_EQ(result.text, twin);
    }
}

// The packed string is read in groups of three digits; per the rows, groups give code points, runs
// of undefined entries or counts upward from the last value, which wrap in 16 bits, and a trailing
// group shorter than three is dropped.
TEST(UnpackDbcsTable, PackedValues) {
    const struct {
        std::string_view packed;
        std::vector<std::uint16_t> mapping;
        std::string_view why;
    } cases[] = {
        {"ABBAAC", {0x41, 0x02}, "code points below 0x10000"},
        {"ABBQADAAC", {0x41, 0, 0, 0, 0x02}, "a run of undefined entries"},
        {"ABBgACQABgAB", {0x41, 0x42, 0x43, 0, 0x44}, "counting up continues across undefined entries"},
        {"P//gAC", {0xFFFF, 0, 1}, "counting up wraps in 16 bits"},
        {"P**gAA", {0xFFFF}, "characters outside the alphabet are 63; an empty run adds nothing"},
        {"ABBAA", {0x41}, "a final group of fewer than three digits is ignored"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Only mapping is compared, so the other two members stay default.
        const PackedDbcsTable packed{c.packed, {}, {}};
        EXPECT_EQ(unpack_dbcs_table(packed).mapping, c.mapping);
    }
}

// A table whose trail ranges claim more entries than its mapping holds must not be read
// past its end, and a surrogate entry is no character.
TEST(DecodeDbcs, ChecksTheMappingIndex) {
    PackedDbcsTable packed{"ABBNgA", {}, {}};  // U+0041, then U+D800
    // single_byte is indexed from 0x80: byte 0xA0 sits at index 0x20 and decodes to U+00E0 (C3
    // A0).
    packed.single_byte[0xA0 - 0x80] = 0x00E0;
    // trail_ranges is indexed by lead minus 0x81; lead 0x81 accepts trails 0x40-0x41, which use
    // mapping entries 0 and 1.
    packed.trail_ranges[0x81 - 0x81] = {0x40, 0x41};
    packed.trail_ranges[0x83 - 0x81] = {0x50, 0x5F};  // entries 2-17: beyond the mapping
    packed.trail_ranges[0x84 - 0x81] = {0x60, 0x50};  // first after last: accepts nothing
    const DbcsTable table = unpack_dbcs_table(packed);
    // lead_start accumulates range sizes: 0x81 uses two entries and 0x82 none, so 0x83 starts at
    // 2; its sixteen trails 0x50-0x5F take entries 2-17, and 0x84's empty range adds nothing, so
    // 0x85 starts at 18. Trail 0x5F of lead 0x83 thus asks for entry 17 of a two-entry mapping.
    EXPECT_EQ(table.lead_start[0x83 - 0x81], 2u);
    EXPECT_EQ(table.lead_start[0x85 - 0x81], 18u);
    const struct {
        std::string_view bytes, text;
        std::uint64_t count;
        std::string_view why;
    } cases[] = {
        {"\x81\x40\xA0", "A\xC3\xA0", 0, "pair and single byte"},
        {"\x81\x41",
         "\xEF\xBF\xBD"
         "A",
         1, "surrogate entry is undefined; its ASCII trail is read again"},
        {"\x83\x5F"
         "b",
         "\xEF\xBF\xBD"
         "_b",
         1, "index outside the mapping"},
        {"\x83\xF0"
         "b",
         "\xEF\xBF\xBD"
         "b",
         1, "high trail outside the range skipped with its lead"},
        {"\x84\x55", "\xEF\xBF\xBDU", 1, "empty range"},
        {"\x82\x40", "\xEF\xBF\xBD@", 1, "not a lead byte"},
    };
    // decode_dbcs works on the table directly, bypassing the page lookup, so these rows rely only
    // on the hand-built table.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const CodePageText result = decode_dbcs(c.bytes, table);
        EXPECT_EQ(result.text, c.text);
        EXPECT_EQ(result.undefined_count, c.count);
    }
}

}  // namespace
}  // namespace brevane
