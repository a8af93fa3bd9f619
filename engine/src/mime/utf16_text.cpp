#include "mime.h"

#include "utf8.h"

namespace brevane {
namespace {

// How much of the data behind a byte order mark tells text from binary data: a picture
// or an archive holds a NUL or a control within its first bytes.
constexpr std::size_t kUtf16ProbeBytes = 1'024;

constexpr std::string_view kLittleEndianMark = "\xFF\xFE";
constexpr std::string_view kBigEndianMark = "\xFE\xFF";

std::uint16_t utf16_unit(std::string_view bytes, std::size_t pos, bool little_endian) {
    const auto first = static_cast<unsigned char>(bytes[pos]), second = static_cast<unsigned char>(bytes[pos + 1]);
    return static_cast<std::uint16_t>(little_endian ? second << 8 | first : first << 8 | second);
}

bool is_text_control(std::uint16_t unit) { return unit == '\t' || unit == '\n' || unit == '\f' || unit == '\r'; }

// An ASCII control. The C1 controls do not count: Windows-1252 punctuation read as
// Latin-1 before the file was saved gives them in text.
bool is_control(std::uint16_t unit) { return unit < 0x20 || unit == 0x7F; }

}  // namespace

std::optional<std::string> decode_utf16_text(std::string_view bytes) {
    const bool little_endian = bytes.starts_with(kLittleEndianMark);
    if (!little_endian && !bytes.starts_with(kBigEndianMark)) return std::nullopt;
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

bool is_utf16_binary(std::string_view bytes) {
    const bool little_endian = bytes.starts_with(kLittleEndianMark);
    if (!little_endian && !bytes.starts_with(kBigEndianMark)) return false;
    bytes.remove_prefix(2);
    const std::size_t probed = std::min(bytes.size(), kUtf16ProbeBytes) & ~std::size_t{1};
    for (std::size_t pos = 0; pos < probed; pos += 2) {
        const std::uint16_t unit = utf16_unit(bytes, pos, little_endian);
        if (unit >= 0xD800 && unit < 0xDC00) {  // a high surrogate needs a low one next
            const bool paired =
                pos + 3 < bytes.size() && (utf16_unit(bytes, pos + 2, little_endian) & 0xFC00) == 0xDC00;
            if (!paired) return true;
            pos += 2;
        } else if ((unit >= 0xDC00 && unit < 0xE000) || (is_control(unit) && !is_text_control(unit))) {
            return true;
        }
    }
    return false;
}

}  // namespace brevane
