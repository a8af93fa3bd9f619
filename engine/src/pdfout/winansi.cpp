// Windows-1252 bytes for the Helvetica faces, and PDF literal strings.
#include "pdfout.h"

#include <array>

#include "utf8.h"

namespace brevane {
namespace {

// The characters Windows-1252 places at 0x80-0x9F; 0 where the code page has none.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// PDFDocEncoding bytes of those characters, for text strings such as the title.
constexpr std::uint8_t kPdfDocHigh[32] = {
    0xA0, 0,    0x91, 0x86, 0x8C, 0x83, 0x81, 0x82, 0x1A, 0x8B, 0x97, 0x88, 0x96, 0,    0x99, 0,
    0,    0x8F, 0x90, 0x8D, 0x8E, 0x80, 0x85, 0x84, 0x1F, 0x92, 0x9D, 0x89, 0x9C, 0,    0x9E, 0x98,
};

// The bytes a literal string holds as they stand.
constexpr auto kPlainBytes = [] {
    std::array<bool, 256> plain{};
    for (int b = 0x20; b <= 0x7E; ++b) plain[b] = b != '(' && b != ')' && b != '\\';
    return plain;
}();

bool is_plain_byte(std::uint8_t b) { return kPlainBytes[b]; }

void append_escaped_byte(std::string& out, std::uint8_t b) {
    if (b == '(' || b == ')' || b == '\\') {
        out += '\\';
        out += static_cast<char>(b);
    } else if (b < 0x20 || b > 0x7E) {
        out += '\\';
        out += static_cast<char>('0' + (b >> 6));
        out += static_cast<char>('0' + ((b >> 3) & 7));
        out += static_cast<char>('0' + (b & 7));
    } else {
        out += static_cast<char>(b);
    }
}

}  // namespace

std::uint8_t to_winansi_byte(char32_t ch) {
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF)) return static_cast<std::uint8_t>(ch);
    if (ch > 0xFFFF) return '?';
    for (std::uint8_t i = 0; i < 32; ++i) {
        if (kWindows1252High[i] != 0 && kWindows1252High[i] == ch) return static_cast<std::uint8_t>(0x80 + i);
    }
    return '?';
}

std::string escape_pdf_string(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        if (is_plain_byte(static_cast<std::uint8_t>(text[pos]))) {  // copied as they stand, a stretch at a time
            const std::size_t start = pos;
            while (pos < text.size() && is_plain_byte(static_cast<std::uint8_t>(text[pos]))) ++pos;
            out.append(text, start, pos - start);
            continue;
        }
        append_escaped_byte(out, to_winansi_byte(next_code_point(text, pos)));
    }
    return out;
}

std::string escape_pdf_text_string(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t ch = next_code_point(text, pos);
        if (ch == 0xAD) continue;  // no glyph in PDFDocEncoding; invisible anyway
        std::uint8_t b = to_winansi_byte(ch);
        if (b == 0xA0) b = ' ';  // 0xA0 is the euro sign in PDFDocEncoding
        else if (b >= 0x80 && b <= 0x9F) b = kPdfDocHigh[b - 0x80];
        append_escaped_byte(out, b);
    }
    return out;
}

}  // namespace brevane
