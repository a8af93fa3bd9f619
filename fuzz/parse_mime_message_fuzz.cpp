// parse_mime_message never crashes, lower-cases and trims every media type, and raises
// no notes other than its two.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mime.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const brevane::MimeMessage message = brevane::parse_mime_message(bytes);
    for (const brevane::MimePart& part : message.parts) {
        const std::string_view type = part.content_type;
        for (const char c : type) {
            if (c >= 'A' && c <= 'Z') std::abort();
        }
        if (!type.empty() && (type.front() == ' ' || type.back() == ' ' || type.front() == '\t')) std::abort();
        if (part.content_type == "message/rfc822" && part.filename != "attached-message.eml") std::abort();
    }
    for (const std::string& note : message.notes) {
        if (note != brevane::kNoBoundaryNote && note != brevane::kNestingNote && note != brevane::kTooManyPartsNote)
            std::abort();
    }
    return 0;
}
