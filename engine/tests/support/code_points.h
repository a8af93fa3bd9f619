#pragma once
// UTF-8 text written as code points, for tests whose cases name characters by number.
#include <string>
#include <string_view>

#include "utf8.h"

namespace brevane::testing {

inline std::string utf8(std::u32string_view chars) {
    std::string out;
    for (const char32_t ch : chars) append_utf8(out, ch);
    return out;
}

}  // namespace brevane::testing
