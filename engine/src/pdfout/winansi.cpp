// Windows-1252 bytes for the Helvetica faces, and PDF literal strings.
#include "winansi.h"

#include <algorithm>
#include <array>

#include "ascii.h"
#include "codepage.h"
#include "utf8.h"

namespace brevane {
namespace {

using namespace pdfout_detail;

// PDFDocEncoding bytes of the characters of Windows-1252 bytes 0x80-0x9F, for text
// strings such as the title.
constexpr std::uint8_t kPdfDocHigh[32] = {
    0xA0, 0,    0x91, 0x86, 0x8C, 0x83, 0x81, 0x82, 0x1A, 0x8B, 0x97, 0x88, 0x96, 0, 0x99, 0,
    0,    0x8F, 0x90, 0x8D, 0x8E, 0x80, 0x85, 0x84, 0x1F, 0x92, 0x9D, 0x89, 0x9C, 0, 0x9E, 0x98,
};

// The bytes a literal string holds as they stand.
constexpr auto kPlainBytes = [] {
    std::array<bool, 256> plain{};
    for (std::size_t b = 0x20; b <= 0x7E; ++b) plain[b] = b != '(' && b != ')' && b != '\\';
    return plain;
}();

constexpr char32_t kHighestWindows1252Char = *std::max_element(kWindows1252High.begin(), kWindows1252High.end());

bool is_plain_byte(std::uint8_t b) { return kPlainBytes[b]; }

bool fits_pdf_doc_encoding(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t ch = next_code_point(text, pos);
        if (ch != '?' && to_winansi_byte(ch) == '?') return false;
    }
    return true;
}

}  // namespace

namespace pdfout_detail {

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

void append_escaped_pdf_string(std::string& out, std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        if (is_plain_byte(static_cast<std::uint8_t>(text[pos]))) {  // copied as they stand, a stretch at a time
            const std::size_t start = pos;
            while (pos < text.size() && is_plain_byte(static_cast<std::uint8_t>(text[pos]))) ++pos;
            out.append(text, start, pos - start);
            continue;
        }
        append_escaped_byte(out, to_winansi_byte(next_code_point(text, pos)));
    }
}

}  // namespace pdfout_detail

std::uint8_t to_winansi_byte(char32_t ch) {
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF)) return static_cast<std::uint8_t>(ch);
    if (ch > kHighestWindows1252Char) return '?';  // nearly every character outside Latin-1
    for (std::uint8_t i = 0; i < 32; ++i) {
        // An undefined byte's entry is its own C1 control, which has no Windows-1252 byte.
        if (kWindows1252High[i] == ch && ch != 0x80u + i) return static_cast<std::uint8_t>(0x80 + i);
    }
    return '?';
}

std::string escape_pdf_string(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    append_escaped_pdf_string(out, text);
    return out;
}

std::string escape_pdf_text_string(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t ch = next_code_point(text, pos);
        if (ch == 0xAD) continue;  // no glyph in PDFDocEncoding; invisible anyway
        std::uint8_t b = to_winansi_byte(ch);
        if (b == 0xA0)
            b = ' ';  // 0xA0 is the euro sign in PDFDocEncoding
        else if (b >= 0x80 && b <= 0x9F)
            b = kPdfDocHigh[b - 0x80];
        append_escaped_byte(out, b);
    }
    return out;
}

std::string pdf_text_string(std::string_view text) {
    if (fits_pdf_doc_encoding(text)) return "(" + escape_pdf_text_string(text) + ")";
    return utf16be_text_string(text);
}

std::string utf16be_text_string(std::string_view text) {
    std::string out = "<FEFF";
    out.reserve(5 + 4 * text.size() + 1);
    for (std::size_t pos = 0; pos < text.size();) {
        append_utf16be_hex(out, next_code_point(text, pos));
    }
    return out + ">";
}

void append_utf16be_hex(std::string& out, char32_t ch) {
    if (ch >= 0x10000) {  // a surrogate pair
        append_hex(out, 0xD800 + ((ch - 0x10000) >> 10), 4);
        ch = 0xDC00 + ((ch - 0x10000) & 0x3FF);
    }
    append_hex(out, ch, 4);
}

}  // namespace brevane
