#pragma once
// Compressed RTF ([MS-OXRTFCP]) and the two RTF readers: plain text, and the HTML an RTF
// body encapsulates.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brevane {

// Upper bound on decompressed RTF; a larger body is cut here with a note.
inline constexpr std::uint64_t kMaxRtfBytes = std::uint64_t{256} << 20;

// Decompresses a PidTagRtfCompressed stream ("LZFu" compressed or "MELA" stored) into
// RTF bytes. Fails with "shorter than the 16-byte header", "unknown compression type
// 0x…" or a COMPSIZE that ends inside the header. Truncated or malformed LZFu data ends
// the output quietly; output past max_bytes (a whole number of MiB) is cut with a note.
// The CRC is not checked.
[[nodiscard]] std::expected<std::string, std::string> decompress_rtf(std::span<const std::uint8_t> stream,
                                                                     std::vector<std::string>& notes,
                                                                     std::uint64_t max_bytes = kMaxRtfBytes);

// Plain text of an RTF document: destinations, tables and formatting dropped, \par and
// friends as line feeds, \u and hex escapes (always Windows-1252) decoded. Never fails;
// valid UTF-8 in gives valid UTF-8 out, also where a byte count splits a character.
std::string rtf_to_text(std::string_view rtf);

// The HTML encapsulated in an RTF body (\fromhtml1): the \*\htmltag groups and the
// text outside \htmlrtf … \htmlrtf0. Never fails; output as for rtf_to_text.
std::string rtf_to_html(std::string_view rtf);

}  // namespace brevane
