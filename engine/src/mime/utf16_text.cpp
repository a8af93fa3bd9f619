#include "mime.h"

#include "utf8.h"

namespace brevane {

std::optional<std::string> decode_utf16_text(std::string_view bytes) {
    const bool little_endian = bytes.starts_with("\xFF\xFE");
    if (!little_endian && !bytes.starts_with("\xFE\xFF")) return std::nullopt;
    bytes.remove_prefix(2);
    std::string text;
    text.reserve(bytes.size() / 2);  // exact for ASCII text
    if (little_endian) {
        append_utf16le(text, bytes);
    } else {
        append_utf16be(text, bytes);
    }
    if (bytes.size() % 2 != 0) append_utf8(text, kReplacementChar);
    return text;
}

}  // namespace brevane
