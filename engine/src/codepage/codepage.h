#pragma once
// Decoding of 8-bit text stored under a Windows code-page number, as Outlook messages
// store it, with a count of the byte sequences the page leaves undefined.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace brevane {

struct CodePageText {
    std::string text;                   // UTF-8
    std::uint64_t undefined_count = 0;  // sequences without a mapping, each replaced by U+FFFD
};

// The characters Windows-1252 places at 0x80-0x9F (entry = byte - 0x80). The five bytes
// the code page leaves undefined (81 8D 8F 90 9D) hold the C1 control of the same number.
inline constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Each byte becomes the code point of the same number (0x80-0x9F give C1 controls).
std::string decode_latin1(std::string_view bytes);

// Appends the Windows-1252 decoding of `bytes` to `out`. The five bytes the code page
// leaves undefined give the C1 control of the same number; no byte is ever dropped or
// replaced.
void decode_windows_1252(std::string_view bytes, std::string& out);

// Decodes `bytes` under a Windows code page: 65001 (UTF-8), 1200 (UTF-16LE), 1250-1258,
// 0 (as 1252), 20127 and 28591 (Latin-1), 932, 936 (also 20936, 51936), 949 (also
// 51949) and 950. Any other number gives Latin-1 with nothing counted, so callers tell
// supported pages from unsupported ones themselves. Never fails.
CodePageText decode_code_page(std::uint32_t code_page, std::string_view bytes);

// An odd last byte is dropped and counts 1; each unpaired surrogate gives U+FFFD and counts.
CodePageText decode_utf16le(std::string_view bytes);

}  // namespace brevane
