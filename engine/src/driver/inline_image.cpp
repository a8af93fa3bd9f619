// Recognising JPEG and PNG files that a PDF reader can decode itself.
#include "inline_image.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "byte_reader.h"

namespace brevane {
namespace {

constexpr std::uint64_t kMinJpegBytes = 12;
constexpr std::uint64_t kFrameHeaderSize = 10;
constexpr std::uint64_t kMinPngBytes = 34;
constexpr std::uint64_t kPngHeaderData = 16;  // after the signature and the IHDR chunk's length and type
constexpr std::uint16_t kJpegStartOfImage = 0xFFD8;
constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

bool is_start_of_frame(std::uint8_t marker) { return marker == 0xC0 || marker == 0xC1 || marker == 0xC2; }

// Walks the markers from the first one after start-of-image; the walk continues only
// while the next position leaves the ten bytes a frame header needs.
std::optional<InlineImage> read_jpeg(const ByteReader& file) {
    const std::uint64_t n = file.bytes.size();
    if (n < kMinJpegBytes) return std::nullopt;
    std::uint64_t i = 2;
    for (;;) {
        // 0xFF, the marker, the segment length; in a frame header then the sample
        // precision, the height, the width and the number of components.
        ByteReader segment = file.sub(i, kFrameHeaderSize);
        const std::uint8_t tag = segment.u8();
        const std::uint8_t marker = segment.u8();
        const std::uint16_t length = segment.u16be();
        std::uint64_t next = i + 1;
        if (tag == 0xFF) {
            if (is_start_of_frame(marker)) {
                segment.skip(1);
                const std::uint16_t height = segment.u16be();
                const std::uint16_t width = segment.u16be();
                return InlineImage{file.bytes, width, height, Jpeg{segment.u8()}};
            }
            // Every other marker is taken to carry a length, even those that have none.
            next = i + 2 + length;
        }
        if (next + 9 >= n) return std::nullopt;
        i = next;
    }
}

std::optional<InlineImage> read_png(const ByteReader& file) {
    ByteReader r = file.sub(0, kMinPngBytes);
    const auto signature = r.take(kPngSignature.size());
    if (r.failed || !std::ranges::equal(signature, kPngSignature)) return std::nullopt;
    // The IHDR chunk's data: width, height, bit depth, colour type, compression and
    // filter methods, interlace method.
    r.seek(kPngHeaderData);
    const std::uint32_t width = r.u32be();
    const std::uint32_t height = r.u32be();
    const std::uint8_t bit_depth = r.u8();
    const std::uint8_t colour_type = r.u8();
    r.skip(2);
    const std::uint8_t interlace = r.u8();
    if (bit_depth != 8 || interlace != 0 || (colour_type != 0 && colour_type != 2)) return std::nullopt;
    InlineImage image{{}, width, height, Png{std::uint8_t(colour_type == 0 ? 1 : 3), 8}};
    std::vector<std::uint8_t> joined;
    ByteReader chunks = file;
    chunks.seek(kPngSignature.size());
    while (!chunks.failed && chunks.remaining() >= 8) {
        const std::uint32_t length = chunks.u32be();
        const auto type = chunks.take(4);
        if (std::ranges::equal(type, std::string_view("IEND"))) break;
        // A truncated last chunk gives what is there.
        const auto data = chunks.take(std::min<std::uint64_t>(length, chunks.remaining()));
        if (std::ranges::equal(type, std::string_view("IDAT"))) joined.insert(joined.end(), data.begin(), data.end());
        chunks.skip(length - data.size() + 4);  // what was cut off, and the CRC
    }
    image.data = std::move(joined);
    return image;
}

}  // namespace

std::optional<InlineImage> prepare_inline_image(std::span<const std::uint8_t> bytes) {
    const ByteReader file{bytes};
    const auto start = file.u16be_at(0);
    if (!start) return std::nullopt;
    if (*start == kJpegStartOfImage) return read_jpeg(file);
    return read_png(file);
}

}  // namespace brevane
