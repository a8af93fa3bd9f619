/*
 * Splits an mbox buffer into message views in one forward scan over its lines. Each "From " line
 * ends the message before it and starts the next one after itself, so a separator line never
 * belongs to any message.
 */
#include "mime.h"

namespace brevane {

std::vector<std::string_view> split_mbox(std::string_view mbox) {
    std::vector<std::string_view> messages;
    bool after_separator = false;
    std::size_t message_start = 0;
    std::size_t pos = 0;
    while (pos < mbox.size()) {
        const std::size_t line_feed = mbox.find('\n', pos);
        const std::size_t next = line_feed == std::string_view::npos ? mbox.size() : line_feed + 1;
        if (mbox.substr(pos, 5) == "From ") {
            if (after_separator) messages.push_back(mbox.substr(message_start, pos - message_start));
            after_separator = true;
            // A final "From " line without an LF sets this to the end, which gives an empty last
            // message.
            message_start = next;
        }
        pos = next;
    }
    if (after_separator) {
        messages.push_back(mbox.substr(message_start));
    } else if (!mbox.empty()) {
        messages.push_back(mbox);
    }
    return messages;
}

}  // namespace brevane
