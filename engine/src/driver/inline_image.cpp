// Recognising JPEG and PNG files that a PDF reader can decode itself.
#include "inline_image.h"
#include "byte_reader.h"

#include <array>

namespace brevane {
namespace {

constexpr std::size_t kMinJpegBytes = 12;
constexpr std::size_t kMinPngBytes = 34;
constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

std::uint16_t u16_at(std::span<const std::uint8_t> bytes, std::uint64_t pos) {
    ByteReader reader{bytes, 0};
    reader.seek(pos);
    return reader.u16be();
}

std::uint32_t u32_at(std::span<const std::uint8_t> bytes, std::uint64_t pos) {
    ByteReader reader{bytes, 0};
    reader.seek(pos);
    return reader.u32be();
}

bool is_start_of_frame(std::uint8_t marker) { return marker == 0xC0 || marker == 0xC1 || marker == 0xC2; }

// Walks the markers from the first one after start-of-image; the walk continues only
// while the next position leaves the ten bytes a frame header needs.
std::optional<InlineImage> read_jpeg(std::span<const std::uint8_t> bytes) {
    const std::uint64_t n = bytes.size();
    if (n < kMinJpegBytes) return std::nullopt;
    std::uint64_t i = 2;
    for (;;) {
        std::uint64_t next = i + 1;
        if (bytes[i] == 0xFF) {
            if (is_start_of_frame(bytes[i + 1])) {
                return InlineImage{{bytes.begin(), bytes.end()}, u16_at(bytes, i + 7), u16_at(bytes, i + 5),
                                   Jpeg{bytes[i + 9]}};
            }
            // Every other marker is taken to carry a length, even those that have none.
            next = i + 2 + u16_at(bytes, i + 2);
        }
        if (next + 9 >= n) return std::nullopt;
        i = next;
    }
}

std::optional<InlineImage> read_png(std::span<const std::uint8_t> bytes) {
    const std::uint64_t n = bytes.size();
    if (n < kMinPngBytes || !std::equal(kPngSignature.begin(), kPngSignature.end(), bytes.begin())) {
        return std::nullopt;
    }
    const std::uint8_t bit_depth = bytes[24], colour_type = bytes[25], interlace = bytes[28];
    if (bit_depth != 8 || interlace != 0 || (colour_type != 0 && colour_type != 2)) return std::nullopt;
    InlineImage image{{}, u32_at(bytes, 16), u32_at(bytes, 20), Png{std::uint8_t(colour_type == 0 ? 1 : 3), 8}};
    for (std::uint64_t p = 8; p + 8 <= n;) {
        const std::uint64_t length = u32_at(bytes, p);
        const auto type = bytes.subspan(p + 4, 4);
        if (std::equal(type.begin(), type.end(), "IEND")) break;
        if (std::equal(type.begin(), type.end(), "IDAT")) {
            // A truncated last chunk gives what is there.
            const auto data = bytes.subspan(p + 8, std::min(length, n - (p + 8)));
            image.data.insert(image.data.end(), data.begin(), data.end());
        }
        p += 12 + length;
    }
    return image;
}

}  // namespace

std::optional<InlineImage> prepare_inline_image(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 2) return std::nullopt;
    if (bytes[0] == 0xFF && bytes[1] == 0xD8) return read_jpeg(bytes);
    return read_png(bytes);
}

}  // namespace brevane
