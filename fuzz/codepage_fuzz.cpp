// Decoding any bytes under any code page gives well-formed UTF-8, counts at most one
// undefined sequence per input byte, and counts nothing for the pages that map every byte.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "codepage.h"
#include "utf8.h"

namespace {

constexpr std::array<std::uint32_t, 24> kPages = {
    65001, 1200,  1250, 1251, 1253,  1254,  1255, 1256,  1257, 1258, 1252, 0,
    20127, 28591, 932,  936,  20936, 51936, 949,  51949, 950,  1201, 437,  0xFFFFFFFF,
};

bool maps_every_byte(std::uint32_t page) {
    switch (page) {
    case 65001:
    case 1200:
    case 1250:
    case 1251:
    case 1253:
    case 1254:
    case 1255:
    case 1256:
    case 1257:
    case 1258:
    case 932:
    case 936:
    case 20936:
    case 51936:
    case 949:
    case 51949:
    case 950:
        return false;
    default:
        return true;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint32_t page = kPages[data[0] % kPages.size()];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const brevane::CodePageText result = brevane::decode_code_page(page, bytes);
    if (!brevane::is_valid_utf8(result.text)) std::abort();
    if (result.undefined_count > bytes.size()) std::abort();
    if (maps_every_byte(page) && result.undefined_count != 0) std::abort();
    return 0;
}
