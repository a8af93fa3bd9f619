/*
 * Encodes bytes three at a time into four characters of kBase64Alphabet, padding the last group
 * with '='.
 */
#include "base64.h"

namespace brevane {

std::string encode_base64(std::span<const std::uint8_t> bytes) {
    std::string text;
    // Example: 4 bytes reserve (4 + 2) / 3 * 4 = 8 characters.
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        std::uint32_t group = std::uint32_t{bytes[i]} << 16;
        if (left > 1) group |= std::uint32_t{bytes[i + 1]} << 8;
        if (left > 2) group |= bytes[i + 2];
        text += kBase64Alphabet[group >> 18];
        text += kBase64Alphabet[(group >> 12) & 63];
        // Example: a last group holding only 0x4D gives digits 19 and 16, then two pads: "TQ==".
        text += left > 1 ? kBase64Alphabet[(group >> 6) & 63] : '=';
        text += left > 2 ? kBase64Alphabet[group & 63] : '=';
    }
    return text;
}

}  // namespace brevane
