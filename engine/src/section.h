#pragma once
// A rendered message as the renderers hand it to the section layout.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace brevane {

// One printed header line: the label is drawn in bold followed by ": ".
struct HeaderLine {
    std::string label;
    std::string value;
};

// A JPEG file passed to the reader as it is; components as the frame header says.
struct Jpeg {
    std::uint8_t components = 0;
};

// The zlib stream of a non-interlaced PNG: 1 colour for greyscale, 3 for truecolour.
struct Png {
    std::uint8_t colors = 0;
    std::uint8_t bits = 8;
};

using ImageEncoding = std::variant<Jpeg, Png>;

// An image to place on a page, undecoded: the whole JPEG file or the joined IDAT data.
struct InlineImage {
    std::vector<std::uint8_t> data;
    std::uint32_t width = 0;   // pixels
    std::uint32_t height = 0;  // pixels
    ImageEncoding encoding;
};

}  // namespace brevane
