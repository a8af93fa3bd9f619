#include "mime.h"

#include <algorithm>

namespace brevane {
namespace {

// Whether the first line ends in LF CR, not in CR LF: then every LF is followed by a CR
// that only ends the same line.
bool has_lf_cr_line_ends(std::string_view text, std::size_t first_line_feed) {
    return first_line_feed + 1 < text.size() && text[first_line_feed + 1] == '\r' &&
           (first_line_feed == 0 || text[first_line_feed - 1] != '\r');
}

}  // namespace

std::span<char> read_line_ends_as_line_feeds(std::span<char> bytes) {
    const std::string_view text(bytes.data(), bytes.size());
    const std::size_t first_line_feed = text.find('\n');
    if (first_line_feed == std::string_view::npos) {
        std::ranges::replace(bytes, '\r', '\n');
        return bytes;
    }
    if (!has_lf_cr_line_ends(text, first_line_feed)) return bytes;
    std::size_t kept = first_line_feed + 1;
    for (std::size_t pos = kept + 1; pos < bytes.size(); ++pos) {
        if (bytes[pos] == '\r' && bytes[pos - 1] == '\n') continue;
        bytes[kept++] = bytes[pos];
    }
    return bytes.first(kept);
}

}  // namespace brevane
