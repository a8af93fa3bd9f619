// parse_mime_message never crashes, lower-cases and trims every media type, raises no
// notes other than its own, and leaves every body inside the bytes it decoded in place.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "mime.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<char> bytes(data, data + size);
    const brevane::MimeMessage message = brevane::parse_mime_message(bytes);
    for (const brevane::MimePart& part : message.parts) {
        if (!part.body.empty() &&
            (part.body.data() < bytes.data() || part.body.data() + part.body.size() > bytes.data() + bytes.size()))
            std::abort();
        const std::string_view type = part.content_type;
        for (const char c : type) {
            if (c >= 'A' && c <= 'Z') std::abort();
        }
        if (!type.empty() && (type.front() == ' ' || type.back() == ' ' || type.front() == '\t')) std::abort();
        if (part.content_type == "message/rfc822" && part.filename != "attached-message.eml") std::abort();
    }
    for (const std::string& note : message.notes) {
        if (note != brevane::kNoBoundaryNote && note != brevane::kBoundaryNeverAppearsNote &&
            note != brevane::kNestingNote && note != brevane::kTooManyPartsNote)
            std::abort();
    }
    return 0;
}
