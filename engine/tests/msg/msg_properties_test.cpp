/*
 * Checks how fixed-size, string and binary properties are read from compound files that MsgFixture
 * builds in memory. Each test builds a fixture, opens it through OpenedFixture, and calls a reader
 * with a storage path, where an empty path means the root. Fixed properties are checked for which
 * types are kept, sign extension and how a stream's header length bounds a read. String reads are
 * checked for which stream wins, text decoding and code-page notes. Binary reads are checked
 * against the source's byte budget.
 */
#include <gtest/gtest.h>

#include "msg.h"
#include "msg_fixture.h"
#include "properties.h"

namespace brevane {
namespace {

using testing::MsgFixture;

// A container opened for property reads; skips the test when no fixture can be written.
struct OpenedFixture {
    // Members are initialised in declaration order: cfb is opened from file and source is made
    // from cfb, so this order must stay.
    std::vector<std::uint8_t> file;
    CfbReader cfb;
    MsgSource source;
    explicit OpenedFixture(std::vector<std::uint8_t> bytes)
        : file(std::move(bytes)), cfb(open_cfb(file).value()), source(make_msg_source(cfb)) {}
    // Lists the root storage's entries, which read_string_property takes as the candidate streams
    // to choose from.
    std::vector<StorageEntry> root() const { return list_cfb_storage(cfb, {}).value(); }
};

// Builds the fixture once and keeps the bytes as var_bytes. An empty build means the writer
// failed, and the ASSERT then returns from the enclosing test body.
#define OPEN_FIXTURE(var, fixture)                                      \
    const auto var##_bytes = (fixture).build();                         \
    ASSERT_FALSE(var##_bytes.empty()) << testing::kFixtureWriterFailed; \
    OpenedFixture var(var##_bytes)

// Expects five of seven root entries to be kept, in stream order. 16-bit 0xFFFE and 32-bit
// 0xFFFFFFFF are sign-extended to -2 and -1, a 64-bit value keeps its bit pattern, and a time
// keeps its raw count.
TEST(ReadFixedProperties, RetainedTypesAndBounds) {
    MsgFixture f;
    f.fixed("", 32,
            {{0x0002, 0x0001, 0xFFFE},
             {0x0003, 0x0002, 0xFFFFFFFF},
             {0x000B, 0x0003, 0x0200},
             {0x0014, 0x0004, 0x8000000000000001},
             {0x0040, 0x0005, 116444736000000000},
             {0x0005, 0x0006, 1},    // floating point: skipped
             {0x001F, 0x0037, 0}});  // a variable-size property's entry: skipped
    auto stream = testing::fixed_stream(24, {{0x0003, 0x3FFD, 65001}});
    stream.resize(stream.size() + 5);  // a partial last entry
    f.stream("short", stream);
    // Has 24 zero bytes, fewer than the 32-byte header asked for at the end of this test, so no
    // entry can follow it.
    f.stream("tiny/__properties_version1.0", std::vector<std::uint8_t>(24, 0));
    OPEN_FIXTURE(m, f);

    // Reads the root with a 32-byte header.
    const auto fixed = read_fixed_properties(m.source, {}, 32);
    ASSERT_EQ(fixed.size(), 5u);
    using Kind = PropertyValue::Kind;
    const struct {
        std::uint16_t id;
        Kind kind;
        std::int64_t value;
    } expected[] = {
        {0x0001, Kind::Int, -2},
        {0x0002, Kind::Int, -1},
        {0x0003, Kind::Bool, 0},
        {0x0004, Kind::Long, std::int64_t(0x8000000000000001)},
        {0x0005, Kind::Time, 116444736000000000},
    };
    for (std::size_t i = 0; i < fixed.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(fixed[i].id, expected[i].id);
        EXPECT_EQ(fixed[i].value.kind, expected[i].kind);
        EXPECT_EQ(fixed[i].value.value, expected[i].value);
    }
    // A storage that does not exist yields an empty list, not a failure.
    EXPECT_TRUE(read_fixed_properties(m.source, std::vector<std::string>{"absent"}, 8).empty());
    EXPECT_EQ(read_fixed_properties(m.source, std::vector<std::string>{"tiny"}, 32).size(), 0u)
        << "header longer than the stream";
}

// 0x02 reads as 1, while 0xFF00 reads as 0 because only its low byte counts. A true value is
// stored as 1, not as the byte itself.
TEST(ReadFixedProperties, BooleanReadsFirstByteOnly) {
    MsgFixture f;
    f.fixed("", 8, {{0x000B, 0x7FFE, 0x02}, {0x000B, 0x7FFE, 0xFF00}});
    OPEN_FIXTURE(m, f);
    const auto fixed = read_fixed_properties(m.source, {}, 8);
    ASSERT_EQ(fixed.size(), 2u);
    EXPECT_EQ(fixed[0].value.value, 1);
    EXPECT_EQ(fixed[1].value.value, 0);
}

// Every case decodes under code page 1252 and must add no note. A missing property yields an empty
// string.
TEST(ReadStringProperty, ChoosesAndDecodes) {
    MsgFixture f;
    f.unicode("", 0x0037, "Unicode subject").string8("", 0x0037, "8-bit subject");
    f.stream("__substg1.0_0E04001f", testing::utf16le("lower-case tag"));
    f.stream(testing::tag_name(0x0E03, 0x001F), {0x41, 0x00, 0x42, 0x00, 0x00, 0x00, 0x00, 0x00});
    f.stream(testing::tag_name(0x0E02, 0x001F), {0x41, 0x00, 0x42});
    f.stream(testing::tag_name(0x1035, 0x001F), {0x00, 0xD8, 0x41, 0x00});
    f.stream(testing::tag_name(0x007D, 0x001E), {'a', 0, 'b', 0, 0});
    // The name is listed under the UTF-16 tag, so the reader must notice the entry is not a stream
    // and use the 8-bit stream set up on the next line.
    f.storage(testing::tag_name(0x001A, 0x001F));  // listed, but a storage: unreadable as a stream
    f.string8("", 0x001A, "fallback");
    OPEN_FIXTURE(m, f);
    const auto root = m.root();
    const struct {
        std::uint16_t id;
        std::string_view text, why;
    } cases[] = {
        {0x0037, "Unicode subject", "the UTF-16 stream wins"},
        {0x0E04, "", "a lower-case type digit is not the property"},
        {0x0E03, "AB", "trailing U+0000 removed"},
        {0x0E02, "A", "an odd last byte is ignored"},
        {0x1035,
         "\xEF\xBF\xBD"
         "A",
         "an unpaired surrogate becomes U+FFFD"},
        {0x007D, std::string_view("a\0b", 3), "a NUL inside stays, trailing NULs go"},
        {0x001A, "fallback", "an unreadable UTF-16 entry falls back to the 8-bit stream"},
        {0x0042, "", "absent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<std::string> notes;
        EXPECT_EQ(read_string_property(m.source, {}, root, c.id, 1252, notes), c.text);
        EXPECT_TRUE(notes.empty());
    }
}

// The 8-bit bytes stay fixed while the code page changes per case. Latin-1 and 1252 agree on 0xE9,
// which becomes the two UTF-8 bytes C3 A9. Under 1200, the bytes 41 00, 00 D8 and a lone 42 give
// 'A', a replaced lone surrogate and a dropped odd byte.
TEST(ReadStringProperty, CodePages) {
    MsgFixture f;
    f.string8("", 0x0037, "H\xC3\x28");
    f.string8("", 0x0E04, "\xE9t\xE9");
    f.string8("", 0x0E03, std::string_view("\x41\x00\x00\xD8\x42", 5));
    f.string8("", 0x0E02, "\x82\xA0");
    OPEN_FIXTURE(m, f);
    const auto root = m.root();
    const struct {
        std::uint16_t id;
        std::uint32_t code_page;
        std::string_view text, note, why;
    } cases[] = {
        {0x0037, 65001, "H\xC3\x83(",
         "8-bit string had 1 undefined sequence(s) in code page 65001; decoded as Windows-1252",
         "ill-formed UTF-8 re-read as Windows-1252"},
        {0x0E04, 1252, "\xC3\xA9t\xC3\xA9", "", "1252 defines every byte"},
        {0x0E04, 874, "\xC3\xA9t\xC3\xA9", "code page 874 not supported; 8-bit strings decoded as Latin-1",
         "unsupported"},
        {0x0E04, 0x80000000u, "\xC3\xA9t\xC3\xA9",
         "code page 2147483648 not supported; 8-bit strings decoded as Latin-1", "compared as a signed number"},
        {0x0E03, 1200, "A\xEF\xBF\xBD",
         "8-bit string had 2 undefined sequence(s) in code page 1200; replaced with U+FFFD",
         "UTF-16 with a lone surrogate and an odd byte keeps its text"},
        {0x0E02, 932, "\xE3\x81\x82", "", "double-byte page"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<std::string> notes;
        EXPECT_EQ(read_string_property(m.source, {}, root, c.id, c.code_page, notes), c.text);
        // Notes must match exactly: an empty note field means no note at all.
        EXPECT_EQ(notes, c.note.empty() ? std::vector<std::string>{} : std::vector<std::string>{std::string(c.note)});
    }
}

// The first read fits the starting budget. A budget of 4999 is one byte short of the 5000-byte
// stream, so the read is refused and the source is marked spent.
TEST(ReadBinaryProperty, BudgetStopsReads) {
    MsgFixture f;
    f.binary("", 0x3701, std::vector<std::uint8_t>(5000, 7));
    OPEN_FIXTURE(m, f);
    EXPECT_EQ(read_binary_property(m.source, {}, 0x3701, 0x0102)->size(), 5000u);
    m.source.bytes_left = 4999;
    EXPECT_FALSE(read_binary_property(m.source, {}, 0x3701, 0x0102));
    EXPECT_TRUE(m.source.bytes_spent);
    // Raising the budget afterwards must not bring reads back.
    m.source.bytes_left = 1 << 20;
    EXPECT_FALSE(read_binary_property(m.source, {}, 0x3701, 0x0102)) << "once spent, every read is absent";
}

}  // namespace
}  // namespace brevane
