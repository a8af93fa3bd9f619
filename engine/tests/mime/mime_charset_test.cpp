/*
 * Checks decode_charset, which turns bytes under a charset label into UTF-8 text and reports
 * whether the label was recognised. It also checks the Latin-1 and Windows-1252 decoders that it
 * routes to. Labels match without regard to case, after blanks outside quotes and repeated quotes
 * are stripped. Empty and ASCII labels read as UTF-8, and any label not recognised falls back to
 * Latin-1 with recognised false.
 */
#include <gtest/gtest.h>

#include <string>

#include "codepage.h"
#include "mime.h"
#include "test_support.h"

namespace brevane {
namespace {

// A blank inside the quotes makes the label unknown, so the UTF-8 bytes C3 A9 decode as two
// Latin-1 characters. For ISO 8859-15, bytes 80-9F are read as Windows-1252, so 0x80 and 0xA4 both
// give the euro sign.
TEST(DecodeCharset, LabelsAndDecoders) {
    const struct {
        std::string_view bytes, label, text;
        bool recognised;
        std::string_view why;
    } cases[] = {
        {"\xC3\xA9", " \t\"UTF-8\" ", "\xC3\xA9", true, "capitals, quotes, blanks outside the quotes"},
        {"\xC3\xA9", "\" utf-8\"", "\xC3\x83\xC2\xA9", false, "blank inside the quotes"},
        {"\xC3\xA9", "\"\"utf-8\"\"", "\xC3\xA9", true, "quoted twice"},
        {"\xC3\xA9", "", "\xC3\xA9", true, "empty label is UTF-8"},
        {"\xC3\xA9", "\"\"", "\xC3\xA9", true, "normalised to empty"},
        {"\xC3\xA9", "\" \"", "\xC3\x83\xC2\xA9", false, "one-blank label"},
        {"\xC3\xA9", "us-ascii", "\xC3\xA9", true, "ASCII labels read UTF-8"},
        {"\xC3\x28", "utf-8", "\xEF\xBF\xBD(", true, "ill-formed UTF-8"},
        {"\xE9", "ISO-8859-1", "\xC3\xA9", true, "Latin-1 in capitals"},
        {"\x80", "Latin1", "\xC2\x80", true, "Latin-1 keeps C1 controls"},
        {"\x80\x81", "CP1252", "\xE2\x82\xAC\xC2\x81", true, "Windows-1252: euro and undefined byte"},
        {"\x80", "windows-1252", "\xE2\x82\xAC", true, "Windows-1252 label"},
        {"\xA4\x80", "iso-8859-15", "\xE2\x82\xAC\xE2\x82\xAC", true, "ISO 8859-15 euro; 0x80 as Windows-1252"},
        {"\xA3\xBE", "ISO-8859-15", "\xC2\xA3\xC5\xB8", true, "unchanged byte and an override"},
        {"\xE9", "koi8-r", "\xC3\xA9", false, "unknown label: Latin-1"},
        {"\xE9", "utf-16", "\xC3\xA9", false, "unknown label: Latin-1"},
        {"\xE9", "windows-1250", "\xC3\xA9", false, "code-page labels are not routed elsewhere"},
        {"\xE9", "iso-8859-2", "\xC3\xA9", false, "unknown label: Latin-1"},
        {std::string_view("a\0b", 3), "latin1", std::string_view("a\0b", 3), true, "NUL is data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Both the text and the recognised flag must match, because an unknown label still returns
        // text.
        const CharsetText result = decode_charset(c.bytes, c.label);
        EXPECT_EQ(result.text, c.text);
        EXPECT_EQ(result.recognised, c.recognised);
    }
}

// All 256 byte values in order, 0x00 first.
std::string every_byte() {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
    return bytes;
}

// The expected text is built by hand: bytes below 0x80 stay single, and higher ones become a
// two-byte UTF-8 sequence, as in 0xE9 giving C3 A9.
TEST(DecodeLatin1, EveryByteIsItsCodePoint) {
    std::string expected;
    for (char32_t cp = 0; cp < 256; ++cp) {
        if (cp < 0x80) {
            expected.push_back(static_cast<char>(cp));
        } else {
            expected.push_back(static_cast<char>(0xC0 | cp >> 6));
            expected.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    EXPECT_EQ(decode_latin1(every_byte()), expected);
}

// The decoder appends to out rather than replacing it, so the leading "x" must survive.
TEST(DecodeWindows1252, Appends) {
    std::string out = "x";
    decode_windows_1252("\x9F", out);
    EXPECT_EQ(out, "x\xC5\xB8");
}

}  // namespace
}  // namespace brevane
