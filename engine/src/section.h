#pragma once
// A rendered message as the renderers hand it to the section layout and the report.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "pdfout.h"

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

// One message prepared for the PDF: what the layout draws, and what the report line
// and the output file name need.
struct MessageSection {
    std::vector<HeaderLine> header_lines;  // in print order
    std::string body;                      // plain text, may be empty
    std::string body_source;               // where the body came from, for the report line
    std::vector<InlineImage> images;       // in part order
    std::vector<EmbeddedFileRef> attachments;  // already embedded, in part order
    std::vector<std::string> attachment_lines;
    std::vector<std::string> notes;  // for the report line; never drawn
    std::string from;
    std::string subject;
    std::string date;
    std::uint64_t unsupported_chars = 0;  // characters of header values and body that print as '?'
    std::uint64_t part_count = 0;
};

}  // namespace brevane
