#include "cfb.h"
#include "cfb/internal.h"
#include "utf8.h"

namespace brevane::cfb_detail {

std::uint64_t utf16_units(std::string_view text) {
    std::uint64_t units = 0;
    for (std::size_t pos = 0; pos < text.size();) units += next_code_point(text, pos) > 0xFFFF ? 2 : 1;
    return units;
}

}  // namespace brevane::cfb_detail
