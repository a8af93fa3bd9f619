/*
 * Checks html_to_text against two tables of input, expected output and reason, one for tags and
 * line layout and one for character references, and then against a few very long inputs that must
 * still finish in linear time. Each case runs under SCOPED_TRACE with its reason, so a failure
 * names the rule it breaks. The expected strings fix the rules: some tags write a line break or a
 * space, style and script drop what they hold, references are decoded once into UTF-8, and runs of
 * white space and empty lines shrink.
 */
#include <gtest/gtest.h>

#include <string>

#include "mime.h"

namespace brevane {
namespace {

// Tags either break the line (br, p, li), separate table cells with one space (td), or write
// nothing. A literal '<' opens a tag even in running text, and a tag with no '>' swallows the
// rest. In "x<<br>>y" the tag text runs from the first '<' to the first '>', giving "<br"; its
// leading '<' is stripped to leave br, which writes a line feed, and the second '>' is plain text.
TEST(HtmlToText, TagsAndLines) {
    // The in and out fields are compared byte for byte; why only labels the trace.
    const struct {
        std::string_view in, out, why;
    } cases[] = {
        {"one<br>two", "one\ntwo", "br breaks the line"},
        {"<P>one</P><P>two</P>", "one\n\ntwo", "paragraphs in capitals, no final line feed"},
        {"word<br><br>", "word\n", "a trailing empty line keeps its line feed"},
        {"<br class=x>a<br />b<li>c", "a\nb\nc", "attributes and a blank before '/' do not matter"},
        {"<table><tr><td>1</td><td>2</td></tr></table>", "1 2", "cells separated by one space"},
        {"<STYLE>p{}</STYLE>after", "after", "style in capitals is dropped with its contents"},
        {"a<script>x</script >b", "a", "an end tag with a blank never ends the element"},
        {"a<script>x", "a", "an unclosed element swallows the rest"},
        {"a < b > c", "a c", "a '<' in running text starts a tag"},
        {"a<<<<<<b", "a", "a tag without '>' runs to the end"},
        {"x<<br>>y", "x\n>y", "leading '<' are stripped before the word is read"},
        {"<!-- c --><!doctype html></li></th>x", "x", "other tags write nothing"},
        {" \t<b> </b>\n \r\n", "", "only white space and silent tags"},
        {"\n\n a  \t b \r\n\n\n\nc\n", "a b\n\nc", "leading empty lines go, runs of empty lines shrink"},
        {"a\xC2\xA0\xE3\x80\x80z", "a z", "U+00A0 and U+3000 are white space"},
        {"a<\xE3\x80\x80td>x", "a x", "first word after Unicode white space"},
        {"one\r\ntwo", "one\ntwo", "source line breaks stay"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(html_to_text(c.in), c.out);
    }
}

// A reference that fails is copied as it stands, and scanning goes on at the next character: in
// "&&amp;" the first '&' fails and the second one decodes. A number may start with '+', hex needs
// a lowercase 'x', and the text between '&' and ';' may be at most nine characters long, so
// "#00000065" passes and the ten-digit form does not. The value must be a Unicode scalar value,
// and U+0000 is written as a NUL byte.
TEST(HtmlToText, CharacterReferences) {
    const struct {
        std::string_view in, out, why;
    } cases[] = {
        {"&amp;lt;", "&lt;", "decoded once"},
        {"&AMP;", "&AMP;", "names are case-sensitive"},
        {"a&nbsp; &nbsp;b", "a b", "nbsp is a plain space, then collapsed"},
        {"&lt;b&gt;x", "<b>x", "a decoded '<' opens no tag"},
        {"&quot;&apos;&copy;&pound;&euro;", "\"'\xC2\xA9\xC2\xA3\xE2\x82\xAC", "named references"},
        {"&ndash;&mdash;&lsquo;&rsquo;&ldquo;&rdquo;&hellip;",
         "\xE2\x80\x93\xE2\x80\x94\xE2\x80\x98\xE2\x80\x99\xE2\x80\x9C\xE2\x80\x9D\xE2\x80\xA6", "punctuation"},
        {"&#65;&#+65;&#x41;&#x+41;&#x4a;", "AAAAJ", "decimal, '+', hex"},
        {"&#X41;", "&#X41;", "capital X is not hex"},
        {"&#xD800;&#x110000;", "&#xD800;&#x110000;", "surrogate and out of range"},
        {"&#-65;&#;&#x;&#++65;&#6a;", "&#-65;&#;&#x;&#++65;&#6a;", "malformed numbers"},
        {"&#0000000065;", "&#0000000065;", "more than 9 characters before ';'"},
        {"&#00000065;", "A", "exactly 9 characters"},
        {"&;&unknown;&amp", "&;&unknown;&amp", "empty, unknown, unterminated"},
        {"&&amp;", "&&", "a failed '&' continues at the next character"},
        {"&#xFFFFFFFF;", "&#xFFFFFFFF;", "fits 32 bits but no scalar value"},
        {"&#99999999;", "&#99999999;", "decimal beyond U+10FFFF"},
        {"&#x10FFFF;", "\xF4\x8F\xBF\xBF", "the last scalar value"},
        {"a&#0;b", std::string_view("a\0b", 3), "U+0000 is written"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(html_to_text(c.in), c.out);
    }
}

// Inputs that make a naive scan quadratic; the output must still be the plain reading.
TEST(HtmlToText, HostileInputsStayLinear) {
    // Each input is two million characters. A run of '&' comes back unchanged because each '&'
    // fails and scanning moves one character on. A run of '<' forms one unterminated tag, and so
    // does a run after an open script. A run of line feeds is leading empty lines, and all of them
    // are dropped.
    const std::string ampersands(2'000'000, '&');
    EXPECT_EQ(html_to_text(ampersands), ampersands);
    EXPECT_EQ(html_to_text(std::string(2'000'000, '<')), "");
    EXPECT_EQ(html_to_text("<script>" + std::string(2'000'000, '<')), "");
    EXPECT_EQ(html_to_text(std::string(2'000'000, '\n') + "x"), "x");
}

}  // namespace
}  // namespace brevane
