/*
 * Unit tests for prepare_inline_image on inputs built by hand. The JPEGs are a start-of-image
 * marker followed by chosen bytes. The PNGs are signature bytes and an IHDR chunk, followed by
 * chunks whose claimed length may differ from the bytes present. The JPEG cases show how the walk
 * reaches a frame header and that the whole file is used where it lies. The PNG cases show which
 * headers are accepted and how IDAT data is joined or cut short.
 */
#include "document.h"
#include "inline_image.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>

namespace brevane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Sized once and filled: g++ 12 at -O3 reports a false array-bounds error on an insert
// that grows a two-byte vector.
Bytes jpeg_with(std::initializer_list<std::uint8_t> after_soi) {
    // The first two bytes are the start-of-image marker, and the given bytes follow it.
    Bytes bytes(2 + after_soi.size());
    bytes[0] = 0xFF;
    bytes[1] = 0xD8;
    std::copy(after_soi.begin(), after_soi.end(), bytes.begin() + 2);
    return bytes;
}

// SOFn with height 0x0102, width 0x0304 and 3 components.
std::initializer_list<std::uint8_t> kFrame0 = {0xFF, 0xC0, 0x00, 0x11, 0x08, 0x01, 0x02, 0x03, 0x04, 0x03};

// Writes the claimed length as four big-endian bytes, then the type, the data and a zero CRC.
// Because the claimed length need not match data.size(), a chunk can claim more bytes than the
// file holds.
void append_chunk(Bytes& png, std::string_view type, const Bytes& data, std::uint32_t claimed) {
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(std::uint8_t(claimed >> shift));
    png.insert(png.end(), type.begin(), type.end());
    png.insert(png.end(), data.begin(), data.end());
    png.insert(png.end(), 4, 0);  // CRC, never checked
}

Bytes png_header(std::uint8_t depth, std::uint8_t colour, std::uint8_t interlace) {
    Bytes png{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    // Width 7 and height 5 as 32-bit big-endian values, then depth, colour type, compression 0,
    // filter 0 and interlace.
    append_chunk(png, "IHDR", {0, 0, 0, 7, 0, 0, 0, 5, depth, colour, 0, 0, interlace}, 13);
    return png;
}

TEST(PrepareInlineImage, JpegWalk) {
    // Three bytes that start no marker sit between start-of-image and the frame.
    Bytes stray = jpeg_with({0x00, 0x11, 0x22});
    stray.insert(stray.end(), kFrame0);
    // A segment whose length of 4 covers its own two length bytes and two more bytes.
    Bytes app0 = jpeg_with({0xFF, 0xE0, 0x00, 0x04, 0xAA, 0xBB});
    app0.insert(app0.end(), kFrame0);
    Bytes progressive = jpeg_with(kFrame0);
    // Byte 3 is the second byte of the frame marker, here turned into a progressive frame.
    progressive[3] = 0xC2;
    Bytes lossless = jpeg_with(kFrame0);
    lossless[3] = 0xC3;
    // Twenty zero bytes after the lossless frame give the walk room to go on, but no later frame
    // appears.
    lossless.insert(lossless.end(), 20, 0);
    const struct {
        Bytes in;
        bool found;
        const char* why;
    } cases[] = {
        {{0xFF, 0xD8}, false, "two bytes"},
        {Bytes{0xFF, 0xD8, 0xFF, 0xC0, 0, 0x11, 8, 1, 2, 3, 4}, false, "eleven bytes"},
        {jpeg_with(kFrame0), true, "frame right after start-of-image"},
        {stray, true, "stray bytes are passed one at a time"},
        {app0, true, "a segment is skipped by its length"},
        {progressive, true, "progressive frame"},
        {lossless, false, "lossless frame is passed over and nothing follows"},
        {jpeg_with({0xFF, 0xE0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}), false, "length beyond the end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto image = prepare_inline_image(c.in);
        ASSERT_EQ(image.has_value(), c.found);
        if (!image) continue;
        // Every found image must report the frame in kFrame0: 0x0304 by 0x0102 with 3 components.
        EXPECT_EQ(image->width, 0x0304u);
        EXPECT_EQ(image->height, 0x0102u);
        EXPECT_EQ(std::get<Jpeg>(image->encoding).components, 3);
        const auto data = stream_bytes(image->data);
        EXPECT_EQ(data.data(), c.in.data()) << "the whole file is carried where it lies";
        EXPECT_EQ(data.size(), c.in.size());
    }
}

TEST(PrepareInlineImage, PngChecksAndChunks) {
    // Eight-bit grey. The IDAT data is split by a tEXt chunk, and one more IDAT comes after IEND.
    Bytes three = png_header(8, 0, 0);
    append_chunk(three, "IDAT", {1, 2}, 2);
    append_chunk(three, "tEXt", {9}, 1);
    append_chunk(three, "IDAT", {3}, 1);
    append_chunk(three, "IDAT", {4, 5}, 2);
    append_chunk(three, "IEND", {}, 0);
    append_chunk(three, "IDAT", {6}, 1);
    Bytes truncated = png_header(8, 2, 0);
    // Claims 1000 bytes but holds 3, and the CRC is removed as well.
    append_chunk(truncated, "IDAT", {7, 8, 9}, 1000);
    truncated.resize(truncated.size() - 4);  // the CRC is gone too
    Bytes short_crc = png_header(8, 2, 0);
    append_chunk(short_crc, "IDAT", {7, 8}, 2);
    // The data is complete, but only two of its four CRC bytes remain.
    short_crc.resize(short_crc.size() - 2);
    Bytes short_chunk_header = png_header(8, 2, 0);
    append_chunk(short_chunk_header, "IDAT", {7}, 1);
    // A last chunk header of seven bytes, one short of a length and a type.
    short_chunk_header.insert(short_chunk_header.end(), {0, 0, 0, 1, 'I', 'D', 'A'});
    Bytes no_idat = png_header(8, 2, 0);
    append_chunk(no_idat, "IEND", {}, 0);
    Bytes short_png = png_header(8, 2, 0);
    // 8 signature bytes plus the 25-byte IHDR chunk (4 + 4 + 13 + 4) make 33, so this is a header
    // with nothing after it.
    short_png.resize(33);
    // Adds only IEND, so the IHDR fields alone decide whether the image is accepted.
    auto header_only = [](std::uint8_t depth, std::uint8_t colour, std::uint8_t interlace) {
        Bytes png = png_header(depth, colour, interlace);
        append_chunk(png, "IEND", {}, 0);
        return png;
    };
    const struct {
        Bytes in;
        bool found;
        Bytes data;
        std::uint8_t colors;
        const char* why;
    } cases[] = {
        {three, true, {1, 2, 3, 4, 5}, 1, "three IDAT chunks joined, chunks after IEND ignored"},
        {truncated, true, {7, 8, 9}, 3, "truncated last chunk gives what is there"},
        {short_crc, true, {7, 8}, 3, "a CRC cut short ends the walk after its chunk"},
        {short_chunk_header, true, {7}, 3, "seven bytes are no chunk"},
        {no_idat, true, {}, 3, "no IDAT: an image with empty data"},
        {header_only(8, 3, 0), false, {}, 0, "palette"},
        {header_only(16, 2, 0), false, {}, 0, "16-bit"},
        {header_only(8, 2, 1), false, {}, 0, "interlaced"},
        {header_only(8, 6, 0), false, {}, 0, "RGBA"},
        {short_png, false, {}, 0, "33 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto image = prepare_inline_image(c.in);
        ASSERT_EQ(image.has_value(), c.found);
        if (!image) continue;
        const auto data = stream_bytes(image->data);
        EXPECT_EQ(std::vector<std::uint8_t>(data.begin(), data.end()), c.data);
        EXPECT_EQ(image->width, 7u);
        EXPECT_EQ(image->height, 5u);
        // Colour type 0 (grey) gives 1 colour and colour type 2 gives 3. All accepted cases are
        // 8-bit.
        EXPECT_EQ(std::get<Png>(image->encoding).colors, c.colors);
        EXPECT_EQ(std::get<Png>(image->encoding).bits, 8);
    }
}

}  // namespace
}  // namespace brevane
