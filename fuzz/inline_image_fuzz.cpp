// Image recognition on arbitrary bytes: no read past the end, and a result's data lies
// inside the input (the whole file for a JPEG, at most the input's size for a PNG).
#include "document.h"
#include "inline_image.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const auto image = brevane::prepare_inline_image(bytes);
    if (!image) return 0;
    const bool is_jpeg = std::holds_alternative<brevane::Jpeg>(image->encoding);
    const auto image_data = brevane::stream_bytes(image->data);
    if (is_jpeg && !std::equal(bytes.begin(), bytes.end(), image_data.begin(), image_data.end())) std::abort();
    if (image_data.size() > size) std::abort();
    return 0;
}
