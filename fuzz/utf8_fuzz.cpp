// Decoding arbitrary bytes as UTF-8 always gives well-formed text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "unicode.h"
#include "utf8.h"
#include "white_space.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = brevane::decode_utf8_lossy(bytes);
    if (!brevane::is_valid_utf8(text)) std::abort();
    if (!brevane::is_valid_utf8(brevane::to_upper(bytes))) std::abort();
    (void)brevane::trim_white_space(bytes);
    return 0;
}
