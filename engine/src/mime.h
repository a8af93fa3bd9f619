#pragma once
// Reading RFC 5322 / MIME messages: charset decoding by MIME label and HTML reduced to text.
#include <string>
#include <string_view>

namespace brevane {

struct CharsetText {
    std::string text;         // UTF-8
    bool recognised = false;  // false: the label is unknown and the bytes were read as Latin-1
};

// Decodes `bytes` under a MIME charset label. Only UTF-8 (also for the ASCII labels),
// Latin-1, Windows-1252 and ISO 8859-15 are known; any other label gives Latin-1 with
// `recognised` false. Never fails; ill-formed UTF-8 becomes U+FFFD per maximal subpart.
CharsetText decode_charset(std::string_view bytes, std::string_view label);

// Each byte becomes the code point of the same number (0x80-0x9F give C1 controls).
std::string decode_latin1(std::string_view bytes);

// Appends the Windows-1252 decoding of `bytes` to `out`. The five bytes the code page
// leaves undefined (81 8D 8F 90 9D) give the C1 control of the same number; no byte is
// ever dropped or replaced.
void decode_windows_1252(std::string_view bytes, std::string& out);

// Reduces HTML to plain lines of words in one forward scan: tags are dropped (a few
// give line breaks or cell separators), style and script contents are skipped, a fixed
// set of named and all numeric character references are decoded, and white space is
// collapsed line by line. Never fails; linear in the input.
std::string html_to_text(std::string_view html);

}  // namespace brevane
