/*
 * Tests ByteReader over a fixed ten-byte buffer. Positional _at reads return an empty optional
 * when the range does not fit and leave the cursor alone. Cursor reads return 0 and set failed
 * when they run out. sub gives a reader over a slice whose offsets and end are its own. Tables of
 * expected results are checked in loops, with SCOPED_TRACE naming each case.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "byte_reader.h"

namespace brevane {
namespace {

constexpr std::uint8_t kBytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xFE, 0xFF};
constexpr std::uint64_t kHuge = std::numeric_limits<std::uint64_t>::max();

// Brings the optionals of every width and signedness to one type so that a single table can hold
// them; a u64 with the top bit set turns negative on both sides of the comparison alike.
template <class T>
std::optional<std::int64_t> widen(std::optional<T> v) {
    if (!v) return std::nullopt;
    return static_cast<std::int64_t>(*v);
}

// Skipping one byte more than the buffer holds leaves the reader failed; the tables use it to show
// that a failed reader yields nothing.
ByteReader failed_reader() {
    ByteReader r{kBytes};
    r.skip(sizeof kBytes + 1);
    return r;
}

TEST(ByteReader, PositionalReads) {
    const ByteReader r{kBytes};
    // Worked rows: i16be_at(8) reads FE FF, 0xFEFF, which is -257 as a signed 16-bit value; the
    // kHuge rows require offset plus size not to wrap past zero back into range.
    const struct {
        std::optional<std::int64_t> got, want;
        std::string_view why;
    } cases[] = {
        {widen(r.u8_at(0)), 0x01, "first byte"},
        {widen(r.u8_at(9)), 0xFF, "last byte"},
        {widen(r.u8_at(10)), std::nullopt, "offset at the end"},
        {widen(r.u16le_at(8)), 0xFFFE, "u16le ending at the end"},
        {widen(r.u16le_at(9)), std::nullopt, "u16le one byte past the end"},
        {widen(r.u16be_at(1)), 0x0203, "u16be at an odd offset"},
        {widen(r.u32le_at(0)), 0x04030201, "u32le"},
        {widen(r.u32le_at(7)), std::nullopt, "u32le partly past the end"},
        {widen(r.u32be_at(6)), 0x0708FEFF, "u32be ending at the end"},
        {widen(r.u64le_at(2)), 0xFFFE080706050403, "u64le ending at the end, top bit set"},
        {widen(r.u64le_at(3)), std::nullopt, "u64le one byte past the end"},
        {widen(r.i16be_at(8)), -257, "i16be negative (0xFEFF)"},
        {widen(r.i16be_at(0)), 0x0102, "i16be positive"},
        {widen(r.u32le_at(kHuge)), std::nullopt, "offset that would wrap around"},
        {widen(r.u16be_at(kHuge - 1)), std::nullopt, "offset plus size that would wrap around"},
        {widen(failed_reader().u8_at(0)), std::nullopt, "a failed reader reads nothing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(c.got, c.want);
    }
}

TEST(ByteReader, PositionalReadsLeaveTheCursor) {
    ByteReader r{kBytes};
    r.skip(3);
    EXPECT_EQ(r.u32le_at(8), std::nullopt);
    // Positional offsets count from the start of the buffer, not from the cursor at 3.
    EXPECT_EQ(r.u16le_at(0), 0x0201);
    EXPECT_EQ(r.pos, 3u);
    EXPECT_FALSE(r.failed) << "a positional read that misses does not fail the cursor";
    EXPECT_EQ(r.u8(), 0x04);
}

TEST(ByteReader, SignedReads) {
    const std::uint8_t bytes[] = {0xFF, 0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00, 0x80, 0x7F};
    ByteReader le{bytes};
    EXPECT_EQ(le.i16le(), -1);
    EXPECT_EQ(le.i16le(), -32513) << "0xFF 0x80 reads 0x80FF";
    ByteReader le32{bytes};
    EXPECT_EQ(le32.i32le(), std::int32_t(0x80FFFFFF));
    ByteReader le64{bytes};
    // The eight bytes read little-endian give this value; only the ninth byte remains, so the next
    // i64le fails.
    EXPECT_EQ(le64.i64le(), std::int64_t(0x80000000'80FFFFFF));
    EXPECT_EQ(le64.i64le(), 0) << "past the end";
    EXPECT_TRUE(le64.failed);
    ByteReader be{bytes};
    be.skip(7);
    // Bytes 80 7F read big-endian; nothing is left for the next read.
    EXPECT_EQ(be.i16be(), std::int16_t(0x807F));
    EXPECT_EQ(be.i16be(), 0);
    EXPECT_TRUE(be.failed);
}

TEST(ByteReader, SubReaders) {
    const struct {
        ByteReader parent;
        std::uint64_t offset, length;
        bool ok;
        std::string_view why;
    } cases[] = {
        {ByteReader{kBytes}, 2, 4, true, "inside"},
        {ByteReader{kBytes}, 0, 10, true, "the whole"},
        {ByteReader{kBytes}, 10, 0, true, "empty, at the end"},
        {ByteReader{kBytes}, 8, 3, false, "one byte past the end"},
        {ByteReader{kBytes}, 11, 0, false, "offset past the end"},
        {ByteReader{kBytes}, 1, kHuge, false, "length that would wrap around"},
        {ByteReader{kBytes}, kHuge, 2, false, "offset that would wrap around"},
        {failed_reader(), 0, 1, false, "a failed reader gives failed slices"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const ByteReader sub = c.parent.sub(c.offset, c.length);
        EXPECT_EQ(!sub.failed, c.ok);
        EXPECT_EQ(sub.pos, 0u);
        EXPECT_EQ(sub.remaining(), c.ok ? c.length : 0);
        if (c.ok && c.length > 0) {
            // The slice points into the parent's bytes rather than into a copy.
            EXPECT_EQ(sub.bytes.data(), kBytes + c.offset);
        }
    }
}

TEST(ByteReader, SubReaderEndsAtItsSlice) {
    const ByteReader file{kBytes};
    ByteReader sub = file.sub(2, 3);
    EXPECT_EQ(sub.u16be(), 0x0304);
    // sub(2, 3) covers 03 04 05, so the second u16be needs 05 and 06 and fails, although the
    // parent holds 06.
    EXPECT_EQ(sub.u16be(), 0) << "the parent holds the byte, the slice does not";
    EXPECT_TRUE(sub.failed);
    EXPECT_EQ(file.sub(2, 3).u32le_at(0), std::nullopt);
    // sub(4, 6) covers offsets 4 to 9, so its offset 5 is the parent's last byte, FF.
    EXPECT_EQ(file.sub(4, 6).u8_at(5), 0xFF);
}

}  // namespace
}  // namespace brevane
