#include "mime.h"

#include <algorithm>

#include "utf8.h"

namespace brevane {
namespace {

// How much of the data behind a byte order mark tells text from binary data: a picture
// or an archive holds a NUL or a control within its first bytes.
constexpr std::size_t kUtf16ProbeBytes = 1'024;

constexpr std::string_view kLittleEndianMark = "\xFF\xFE";
constexpr std::string_view kBigEndianMark = "\xFE\xFF";

// An ASCII control that text does not hold. The C1 controls do not count: Windows-1252
// punctuation read as Latin-1 before the file was saved gives them in text.
bool is_binary_control(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t' && c != '\n' && c != '\f' && c != '\r') || byte == 0x7F;
}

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
    std::size_t probed = std::min(bytes.size(), kUtf16ProbeBytes) & ~std::size_t{1};
    // A surrogate pair across the probe's end is read whole.
    const auto last_high_byte = [&] { return static_cast<unsigned char>(bytes[probed - (little_endian ? 1 : 2)]); };
    if (probed >= 2 && probed + 2 <= bytes.size() && (last_high_byte() & 0xFC) == 0xD8) probed += 2;
    std::string start;
    const std::string_view probe = bytes.substr(0, probed);
    const std::size_t unpaired = little_endian ? append_utf16le(start, probe) : append_utf16be(start, probe);
    return unpaired > 0 || std::ranges::any_of(start, is_binary_control);
}

}  // namespace brevane
