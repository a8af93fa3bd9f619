#include "mime.h"

#include <algorithm>

namespace brevane {

void read_cr_line_ends_as_line_feeds(std::span<char> bytes) {
    const std::string_view text(bytes.data(), bytes.size());
    if (text.find('\n') != std::string_view::npos) return;
    std::ranges::replace(bytes, '\r', '\n');
}

}  // namespace brevane
