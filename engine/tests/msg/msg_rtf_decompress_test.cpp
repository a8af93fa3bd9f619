/*
 * Checks decompress_rtf on streams with a 16-byte header of COMPSIZE, RAWSIZE, compression type
 * and CRC, all little-endian. The header is followed by LZFu tokens or stored bytes. The tests
 * cover the published examples, truncated input, the RAWSIZE, COMPSIZE and output-limit cuts, and
 * the error texts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msg.h"
#include "rtf.h"

namespace brevane {
namespace {

// Takes plain ints so byte tables can be written as hex literals without casts.
std::vector<std::uint8_t> bytes(std::initializer_list<int> values) {
    std::vector<std::uint8_t> out;
    for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

// Writes the value little-endian, lowest byte first.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A compressed RTF stream with the given header fields around `data`.
std::vector<std::uint8_t> stream(std::uint32_t comp_size, std::uint32_t raw_size, std::uint32_t comp_type,
                                 const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> out;
    put_u32(out, comp_size);
    put_u32(out, raw_size);
    put_u32(out, comp_type);
    put_u32(out, 0xDEADBEEF);  // CRC, never checked
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Written by put_u32, kLzfu's bytes match offset 8 of the published examples. kMela selects the
// stored form tested in Stored.
constexpr std::uint32_t kLzfu = 0x75465A4C;
constexpr std::uint32_t kMela = 0x414C454D;

// Expects success and returns "" if decompression fails. Unless notes_out is given, the call must
// also produce no notes.
std::string decompress_ok(const std::vector<std::uint8_t>& in, std::vector<std::string>* notes_out = nullptr,
                          std::uint64_t max_bytes = kMaxRtfBytes) {
    std::vector<std::string> notes;
    auto out = decompress_rtf(in, notes, max_bytes);
    EXPECT_TRUE(out.has_value()) << (out ? "" : out.error());
    if (notes_out)
        *notes_out = notes;
    else
        EXPECT_TRUE(notes.empty());
    return out.value_or("");
}

// The two worked examples of [MS-OXRTFCP] section 4; the CRC fields are altered, which
// must change nothing.
TEST(DecompressRtf, PublishedExamples) {
    // COMPSIZE 0x2d = 45 is the 49 bytes minus the COMPSIZE field itself. RAWSIZE 0x2b = 43 is the
    // length of the expected text.
    const auto simple =
        bytes({0x2d, 0x00, 0x00, 0x00, 0x2b, 0x00, 0x00, 0x00, 0x4c, 0x5a, 0x46, 0x75, 0x00, 0x00, 0x00, 0x00, 0x03,
               0x00, 0x0a, 0x00, 0x72, 0x63, 0x70, 0x67, 0x31, 0x32, 0x35, 0x42, 0x32, 0x0a, 0xf3, 0x20, 0x68, 0x65,
               0x6c, 0x09, 0x00, 0x20, 0x62, 0x77, 0x05, 0xb0, 0x6c, 0x64, 0x7d, 0x0a, 0x80, 0x0f, 0xa0});
    EXPECT_EQ(decompress_ok(simple), "{\\rtf1\\ansi\\ansicpg1252\\pard hello world}\r\n");

    // COMPSIZE 26 is 30 bytes minus 4, and RAWSIZE 28 is the seven bytes of "{\rtf1 " plus twenty
    // letters plus '}'.
    const auto crossing =
        bytes({0x1a, 0x00, 0x00, 0x00, 0x1c, 0x00, 0x00, 0x00, 0x4c, 0x5a, 0x46, 0x75, 0x01, 0x02, 0x03,
               0x04, 0x41, 0x00, 0x04, 0x20, 0x57, 0x58, 0x59, 0x5a, 0x0d, 0x6e, 0x7d, 0x01, 0x0e, 0xb0});
    EXPECT_EQ(decompress_ok(crossing), "{\\rtf1 WXYZWXYZWXYZWXYZWXYZ}");
}

TEST(DecompressRtf, LzfuEdges) {
    // Control 0x06: literal 'a' (written at 207), a reference to it (offset 207 = write
    // position - 1) of length 17, then the end marker at write position 225.
    const auto repeat = bytes({0x06, 'a', 0x0C, 0xFF, 0x0E, 0x10, 'z'});
    EXPECT_EQ(decompress_ok(stream(100, 0, kLzfu, repeat)), std::string(18, 'a'))
        << "an overlapping reference repeats the last byte";

    // Two literals, then a reference with only one of its two bytes. Output stops after "xy" with
    // no error or note.
    const auto cut = bytes({0x04, 'x', 'y', 0x0C});
    EXPECT_EQ(decompress_ok(stream(100, 0, kLzfu, cut)), "xy") << "cut inside a reference word";

    EXPECT_EQ(decompress_ok(stream(100, 0, kLzfu, bytes({0x00, 'a', 'b'}))), "ab")
        << "input ending inside a control byte's tokens";

    // Thirteen groups, each a 0x00 control and eight literals, give 104 literal bytes.
    std::vector<std::uint8_t> literals;
    for (int i = 0; i < 13; ++i) {
        literals.push_back(0x00);
        for (std::uint8_t k = 0; k < 8; ++k) literals.push_back(static_cast<std::uint8_t>('a' + k));
    }
    // With RAWSIZE 10 the bound is 26, and the token that makes 27 bytes is the last one written.
    EXPECT_EQ(decompress_ok(stream(1000, 10, kLzfu, literals)).size(), 27u)
        << "stops at the first token after which the output exceeds RAWSIZE + 16";
    // COMPSIZE 15 leaves 15 - 12 = 3 data bytes after the header fields, so 'c' falls outside.
    EXPECT_EQ(decompress_ok(stream(12 + 3, 0, kLzfu, bytes({0x00, 'a', 'b', 'c'}))), "ab")
        << "COMPSIZE ends the data before the stream does";
}

TEST(DecompressRtf, Stored) {
    const auto data = bytes({'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'});
    // Stored data is copied as is, up to RAWSIZE or the end of the data.
    EXPECT_EQ(decompress_ok(stream(100, 5, kMela, data)), "01234") << "RAWSIZE takes the first bytes";
    EXPECT_EQ(decompress_ok(stream(12 + 3, 100, kMela, data)), "012") << "COMPSIZE ends the data";
}

// Each malformed input fails with an exact error text. A COMPSIZE below 12 cannot even cover the
// rest of the header.
TEST(DecompressRtf, Errors) {
    const struct {
        std::vector<std::uint8_t> in;
        std::string_view error, why;
    } cases[] = {
        {std::vector<std::uint8_t>(15, 0), "shorter than the 16-byte header", "15 bytes"},
        {stream(12, 0, 0x1234, {}), "unknown compression type 0x00001234", "zero-padded upper-case hex"},
        {stream(12, 0, 0xABCDEF12, {}), "unknown compression type 0xABCDEF12", "all eight digits"},
        {stream(5, 0, kLzfu, {}), "COMPSIZE 5 ends inside the 16-byte header", "data would end inside the header"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<std::string> notes;
        const auto out = decompress_rtf(c.in, notes);
        ASSERT_FALSE(out.has_value());
        EXPECT_EQ(out.error(), c.error);
    }
}

// The cut works alike at every limit; a limit of 1 MiB keeps the test quick.
TEST(DecompressRtf, LargeOutputIsCutWithNote) {
    constexpr std::uint64_t kLimit = std::uint64_t{1} << 20;
    // Each 17-byte group of the input yields 8 × 17 bytes, so kLimit / 8 bytes in are
    // enough. Every reference copies 17 bytes from just after the write position, never
    // the end marker; what matters here is the size, not the content.
    std::vector<std::uint8_t> compressed;
    // Tracks the write position in the 4096-byte window, starting where the examples' first output
    // lands.
    std::size_t write = 207;
    while (compressed.size() < kLimit / 8 + 1024) {
        compressed.push_back(0xFF);
        for (int k = 0; k < 8; ++k) {
            // Pointing one byte past the write position keeps each offset different from the write
            // position, which would otherwise act as the end marker.
            const std::size_t offset = (write + 1) % 4096;
            compressed.push_back(static_cast<std::uint8_t>(offset >> 4));
            // The low nibble 0xF gives the longest reference, 17 bytes.
            compressed.push_back(static_cast<std::uint8_t>((offset & 0xF) << 4 | 0xF));
            write = (write + 17) % 4096;
        }
    }
    // The stored case is 100 bytes over the limit, with COMPSIZE and RAWSIZE covering all of it.
    const std::vector<std::uint8_t> stored(kLimit + 100, 'x');
    const auto stored_size = static_cast<std::uint32_t>(stored.size());
    const struct {
        std::vector<std::uint8_t> in;
        std::string_view why;
    } cases[] = {
        {stream(0xFFFFFFF0u, 0, kLzfu, compressed), "LZFu without a size"},
        {stream(stored_size + 12, stored_size, kMela, stored), "stored"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<std::string> notes;
        // Both forms must stop at exactly the limit and leave one note.
        EXPECT_EQ(decompress_ok(c.in, &notes, kLimit).size(), kLimit);
        EXPECT_EQ(notes, std::vector<std::string>{"compressed RTF body larger than 1 MiB; the rest was dropped"});
    }
}

}  // namespace
}  // namespace brevane
