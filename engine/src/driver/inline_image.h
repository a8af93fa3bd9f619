#pragma once
// Which image bytes can be placed on a page, read from the bytes alone.
#include "pdfout.h"

#include <cstdint>
#include <optional>
#include <span>

namespace brevane {

// The image to place on a page when `bytes` are a baseline, extended-sequential or
// progressive JPEG (the whole file) or an 8-bit, non-interlaced greyscale or RGB PNG
// (its IDAT data joined). The bytes decide, whatever the MIME type said. A JPEG's data
// borrows `bytes`, which must outlive the image. Reads only markers and chunk headers;
// never fails: anything else gives nothing.
std::optional<InlineImage> prepare_inline_image(std::span<const std::uint8_t> bytes);

}  // namespace brevane
