// Shaping any bytes gives well-formed text with no more characters than went in, and
// a line without right-to-left characters comes back as it was.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shape.h"
#include "utf8.h"

namespace {

std::u32string code_points(std::string_view text) {
    std::u32string out;
    for (std::size_t pos = 0; pos < text.size();) out.push_back(brevane::next_code_point(text, pos));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string shaped = brevane::shape_line(bytes);
    const std::u32string in = code_points(bytes);
    if (std::none_of(in.begin(), in.end(), brevane::is_right_to_left_char)) {
        if (shaped != bytes) std::abort();
        return 0;
    }
    if (!brevane::is_valid_utf8(shaped)) std::abort();
    if (code_points(shaped).size() > in.size()) std::abort();
    return 0;
}
