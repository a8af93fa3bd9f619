#pragma once
// Windows-1252 bytes and PDF strings: literal strings for Helvetica's text and the
// title, UTF-16BE hex strings for the rest.
#include <cstdint>
#include <string>
#include <string_view>

namespace brevane {

// The Windows-1252 byte of `ch` (U+0000-U+007F, U+00A0-U+00FF and the 27 characters
// the code page places at 0x80-0x9F); every other character gives 0x3F ('?').
std::uint8_t to_winansi_byte(char32_t ch);

// The content of a PDF literal string, without the parentheses: each character as its
// Windows-1252 byte or '?', with ( ) \ escaped and bytes outside 0x20-0x7E as three
// octal digits. The result is printable ASCII. Never fails.
std::string escape_pdf_string(std::string_view text);

// The same for a text string that readers decode as PDFDocEncoding (the title): the
// Windows-1252 characters of 0x80-0x9F take their PDFDocEncoding bytes, U+00A0 becomes a
// space and U+00AD is dropped.
std::string escape_pdf_text_string(std::string_view text);

// A text string that readers decode (the title), with its delimiters: the PDFDocEncoding
// literal of escape_pdf_text_string when every character has a byte there, else
// utf16be_text_string. Never fails.
std::string pdf_text_string(std::string_view text);

// `text` as a UTF-16BE text string with its byte-order mark, written as a hex string with
// its delimiters ("<FEFF...>"); ill-formed UTF-8 gives U+FFFD. Never fails.
std::string utf16be_text_string(std::string_view text);

// Appends `ch` in UTF-16BE as four or, for a surrogate pair, eight upper-case hex digits.
void append_utf16be_hex(std::string& out, char32_t ch);

namespace pdfout_detail {

// Appends escape_pdf_string(text) to `out`.
void append_escaped_pdf_string(std::string& out, std::string_view text);
// Appends Windows-1252 byte `b` as a literal string holds it: ( ) \ escaped, bytes
// outside 0x20-0x7E as three octal digits.
void append_escaped_byte(std::string& out, std::uint8_t b);

}  // namespace pdfout_detail
}  // namespace brevane
