// Decoding arbitrary bytes as UTF-8 always gives well-formed text, and a cut of it at a
// byte bound stays well-formed.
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
    const std::size_t cut = size == 0 ? 0 : data[0] % (text.size() + 1);
    if (!brevane::is_valid_utf8(brevane::utf8_prefix_within(text, cut))) std::abort();
    if (!brevane::is_valid_utf8(brevane::utf8_suffix_within(text, cut))) std::abort();
    (void)brevane::trim_white_space(bytes);
    return 0;
}
