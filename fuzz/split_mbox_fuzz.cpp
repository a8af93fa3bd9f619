// split_mbox gives ordered, non-overlapping ranges inside the input, each right after a
// line that begins "From " (or the whole input when it has no such line).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mime.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view mbox(reinterpret_cast<const char*>(data), size);
    const auto messages = brevane::split_mbox(mbox);
    const bool has_separator = mbox.starts_with("From ") || mbox.find("\nFrom ") != std::string_view::npos;
    if (!has_separator) {
        if (size == 0 ? !messages.empty()
                      : messages.size() != 1 || messages[0].data() != mbox.data() || messages[0].size() != size) {
            std::abort();
        }
        return 0;
    }
    std::size_t previous_end = 0;
    for (const std::string_view message : messages) {
        const std::size_t start = static_cast<std::size_t>(message.data() - mbox.data());
        if (start < previous_end || start + message.size() > size) std::abort();
        // The line before the range (its line feed dropped) begins "From "; only a
        // separator at the very end may lack its line feed.
        const bool after_line_feed = start > 0 && mbox[start - 1] == '\n';
        if (!after_line_feed && start != size) std::abort();
        const std::size_t separator_end = after_line_feed ? start - 1 : start;
        const std::size_t previous_line_feed =
            separator_end == 0 ? std::string_view::npos : mbox.rfind('\n', separator_end - 1);
        const std::size_t separator = previous_line_feed == std::string_view::npos ? 0 : previous_line_feed + 1;
        if (separator_end < separator + 5 || mbox.substr(separator, 5) != "From ") std::abort();
        previous_end = start + message.size();
    }
    return 0;
}
