/*
 * Table-driven tests for `rtf_to_text` and `rtf_to_html`. Each case pairs an RTF input with its
 * expected UTF-8 output and a reason that names the rule it checks. Further cases run through both
 * readers: split multi-byte characters and a million nested groups.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unistd.h>

#include "cfb.h"
#include "msg.h"
#include "rtf.h"
#include "test_support.h"
#include "utf8.h"

namespace brevane {
namespace {

// One case: the RTF input, the expected UTF-8 output, and the reason shown by SCOPED_TRACE when it
// fails.
struct RtfCase {
    std::string_view in, out, why;
};

TEST(RtfToText, Cases) {
    const RtfCase cases[] = {
        {"{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}\\f0 Hello\\par World}", "Hello\nWorld",
         "tables dropped, the blank after \\f0 is its delimiter"},
        {"{\\*\\generator Riched20;}text", "text", "ignorable destination"},
        {"\\'e9\\'80\\'81", "\xC3\xA9\xE2\x82\xAC\xC2\x81", "hex escapes are Windows-1252"},
        {"\\u8212?", "\xE2\x80\x94", "default uc drops one fallback byte"},
        {"\\uc0\\u8212?", "\xE2\x80\x94?", "uc0 drops nothing"},
        {"\\uc2\\u8212abc",
         "\xE2\x80\x94"
         "c",
         "uc2 drops two bytes"},
        {"\\u-3913?", "\xEF\x82\xB7", "negative parameter counts from 65536"},
        {"\\u-10179?\\u-8704?", "", "surrogate halves write nothing"},
        {"\\u8212\\'97", "\xE2\x80\x94", "a hex escape is a fallback"},
        {"\\u8212\\par xy", "\xE2\x80\x94\ny", "control words do not consume the fallback"},
        {"{\\uc2 a}\\u8212xy", "a\xE2\x80\x94y", "uc is scoped to its group"},
        {"\\uc-5\\u8212x", "\xE2\x80\x94x", "a negative uc means 0"},
        {"\\u8212 x", "\xE2\x80\x94", "the delimiter blank is not a fallback byte"},
        {"\\u1114112?x", "x", "above U+10FFFF writes nothing but still drops the fallback"},
        {"\\u99999999999999999999?x", "x", "a parameter past 64 bits is absent; fallback still set"},
        {"\\'4", "\x04", "single hex digit at the end"},
        {"{\\*\\'4}x}y", "y", "an invalid escape consumes the brace: the skipped group stays open"},
        {"\\'+a", "\n", "plus sign before one digit"},
        {"\\'zz\\'-1\\'+", "", "invalid escapes write nothing"},
        {"a\\par\\pard b", "a\nb", "\\pard is ignored"},
        {"\\b0;x", ";x", "a semicolon after a parameter stays text"},
        {"}}a{b}}c", "abc", "surplus closing braces reset the base state"},
        {"{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}}", "link", "only the field result"},
        {"{\\header H}{\\footer F}{\\footnote N}body", "body", "header, footer and footnote dropped"},
        {"\\Par x", "x", "control words are case-sensitive"},
        {"\\tab\\emdash\\endash\\lquote\\rquote\\ldblquote\\rdblquote\\bullet",
         "\t\xE2\x80\x94\xE2\x80\x93\xE2\x80\x98\xE2\x80\x99\xE2\x80\x9C\xE2\x80\x9D\xE2\x80\xA2", "character words"},
        {"\\sect\\page\\line", "\n\n\n", "section and page breaks"},
        {"\\\\\\{\\}\\~\\-\\_", "\\{}\xC2\xA0", "control symbols"},
        {"a\\\nb\r\nc", "a\nbc", "backslash-newline is a line feed, bare newlines are nothing"},
        {"\\abcdefghijklmnopqrstuvwxyz x", "x", "names past 18 letters are ignored"},
        {"\\info", "", "a destination outside all groups skips until the level closes"},
        {"\\htmltag x}y", "y", "htmltag is a destination for the text reader"},
        {"end\\", "end", "a backslash at the end ends the scan"},
    };
    // The reason is pushed as a trace, so a failure names the rule it broke rather than only the
    // loop position.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(rtf_to_text(c.in), c.out);
    }
}

// The HTML reader writes the contents of `\*\htmltag` groups and hides ordinary text and `\par`
// while `\htmlrtf` is in force, until `\htmlrtf0`.
TEST(RtfToHtml, Cases) {
    const RtfCase cases[] = {
        {"{\\*\\htmltag64 <p>}\\htmlrtf {\\b \\htmlrtf0 Hi\\htmlrtf }\\htmlrtf0 {\\*\\htmltag72 </p>}", "<p>Hi</p>",
         "encapsulated paragraph"},
        {"{\\*\\htmltag <br>\\par x}", "<br>x", "\\par inside a tag group writes nothing"},
        {"{\\*\\htmltag a\\\nb}", "a\nb", "backslash-newline inside a tag group"},
        {"a\\par b", "a\nb", "\\par outside tags and \\htmlrtf"},
        {"\\htmlrtf a\\par b\\htmlrtf0 c", "c", "\\htmlrtf hides text and paragraphs"},
        {"{\\*\\mhtmltag <p>}x", "x", "mhtmltag groups are skipped"},
        {"{\\*\\foo {\\*\\htmltag <b>}}", "<b>", "a tag group inside a skipped group is written"},
        {"{\\*\\htmltag <i>\\htmlrtf}x\\htmlrtf0 y", "<i>y", "\\htmlrtf set in a tag group outlives it"},
        {"{\\header H}{\\fldinst F}", "HF", "header and fldinst are not destinations here"},
        {"\\sect\\page", "", "section and page breaks are ignored"},
        {"{\\fonttbl x}\\'e9", "\xC3\xA9", "destinations and escapes as in the text reader"},
        {"\\htmlrtf1 a\\htmlrtf99999999999999999999 b\\htmlrtf0 c", "c", "\\htmlrtf with any non-zero or absent value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(rtf_to_html(c.in), c.out);
    }
}

// Byte counts can end inside a multi-byte character; the output stays well-formed.
TEST(RtfReaders, SplitCharactersStayWellFormed) {
    const RtfCase cases[] = {
        {"\\u8212\xC3\xA9x", "\xE2\x80\x94\xEF\xBF\xBDx", "fallback drops half of a two-byte character"},
        {"\\'1\xC3\xA9x", "\xEF\xBF\xBDx", "hex escape consumes the first byte of a character"},
        {"\\\xE4\xB8\xADx", "\xEF\xBF\xBD\xEF\xBF\xBDx", "control symbol of a lead byte"},
        {"\\'\xEF\xBF\xBDx", "\xEF\xBF\xBDx", "U+FFFD in a hex escape"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(rtf_to_text(c.in), c.out);
        EXPECT_EQ(rtf_to_html(c.in), c.out);
    }
}

TEST(RtfReaders, DeepNestingIsCheap) {
    std::string rtf(1'000'000, '{');
    rtf += "\\uc2 deep";
    rtf += std::string(1'000'000, '}');
    rtf += "\\u8212ab";
    EXPECT_EQ(rtf_to_text(rtf), "deep\xE2\x80\x94"
                                "b");
    EXPECT_EQ(rtf_to_html(rtf), "deep\xE2\x80\x94"
                                "b");
}

}  // namespace
}  // namespace brevane
