/*
 * Decodes bytes in a charset named by a message label into UTF-8 text. decode_charset trims white
 * space and quotes from the label and lower-cases it before picking a decoder by name. Any name it
 * does not list is read as Latin-1, with recognised set to false. ISO 8859-15 goes through a local
 * byte-by-byte mapping.
 */
#include "mime.h"

#include <cstdint>

#include "ascii.h"
#include "codepage.h"
#include "utf8.h"
#include "white_space.h"

namespace brevane {
namespace {

// ISO 8859-15 differs from Latin-1 in eight bytes (the euro sign among them); the rest
// of a text so labelled is read as Windows-1252, as senders often mean that.
char32_t iso_8859_15_override(std::uint8_t byte) {
    switch (byte) {
    case 0xA4:
        return 0x20AC;
    case 0xA6:
        return 0x0160;
    case 0xA8:
        return 0x0161;
    case 0xB4:
        return 0x017D;
    case 0xB8:
        return 0x017E;
    case 0xBC:
        return 0x0152;
    case 0xBD:
        return 0x0153;
    case 0xBE:
        return 0x0178;
    default:
        // Any byte not listed keeps its own value as the code point, so 0xE9 becomes U+00E9.
        return byte;
    }
}

void append_iso_8859_15(std::string_view bytes, std::string& out) {
    // Each input byte appends at least one UTF-8 byte, so the input size is the least the output
    // can grow.
    out.reserve(out.size() + bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte >= 0x80 && byte <= 0x9F) {
            // The table is indexed from 0x80, so byte 0x9F reads entry 31.
            append_utf8(out, kWindows1252High[byte - 0x80]);
        } else {
            append_utf8(out, iso_8859_15_override(byte));
        }
    }
}

std::string normalise_label(std::string_view label) { return ascii_lower(trim_char(trim_white_space(label), '"')); }

}  // namespace

CharsetText decode_charset(std::string_view bytes, std::string_view label) {
    const std::string name = normalise_label(label);
    // The result starts as recognised; only the fallback branch clears the flag.
    CharsetText result{{}, true};
    // A missing or empty label is read as UTF-8, decoded lossily.
    if (name.empty() || name == "utf8" || name == "utf-8" || name == "ascii" || name == "us-ascii") {
        result.text = decode_utf8_lossy(bytes);
    } else if (name == "latin1" || name == "latin-1" || name == "iso8859-1" || name == "iso-8859-1") {
        result.text = decode_latin1(bytes);
    } else if (name == "cp1252" || name == "windows-1252") {
        decode_windows_1252(bytes, result.text);
    } else if (name == "iso-8859-15") {
        append_iso_8859_15(bytes, result.text);
    } else {
        result.text = decode_latin1(bytes);
        result.recognised = false;
    }
    return result;
}

}  // namespace brevane
