/*
 * Checks which body open_msg picks from a built .msg fixture, the text and HTML it reports, and
 * the notes it raises. Each case builds a MsgFixture, opens it, and compares body_source, body,
 * html_body and notes through check. The cases fix the precedence: a plain body that is not blank
 * comes first, then an HTML body, then the compressed RTF, which may hold encapsulated HTML. A
 * broken RTF stream acts as a tripwire, because reading it would add a note to a list expected to
 * be empty.
 */
#include <gtest/gtest.h>

#include "msg.h"
#include "msg_fixture.h"

namespace brevane {
namespace {

using testing::literal_lzfu;
using testing::MsgFixture;
using testing::stored_rtf;

// Property IDs that the fixture writes for the plain, HTML and compressed RTF bodies.
constexpr std::uint16_t kBody = 0x1000;
constexpr std::uint16_t kHtml = 0x1013;
constexpr std::uint16_t kRtf = 0x1009;

// Fifteen bytes is one byte short of the 16-byte header that the note names. A case that holds
// this stream and expects no notes shows that the RTF was never read.
const std::vector<std::uint8_t> kBrokenRtf(15, 0);  // reading it would raise a note

// html is nullopt when no HTML body is reported at all, which differs from an empty one.
struct BodyCase {
    MsgFixture fixture;
    std::string_view source, body;
    std::optional<std::string_view> html;
    std::vector<std::string> notes;
    std::string_view why;
};

// Building and opening are asserted, not just expected, because the field checks mean nothing
// without a document. build returns no bytes when the fixture writer fails.
void check(const BodyCase& c) {
    SCOPED_TRACE(c.why);
    const auto file = c.fixture.build();
    ASSERT_FALSE(file.empty()) << testing::kFixtureWriterFailed;
    const auto doc = open_msg(file);
    ASSERT_TRUE(doc.has_value()) << doc.error();
    EXPECT_EQ(doc->body_source, c.source);
    EXPECT_EQ(doc->body, c.body);
    EXPECT_EQ(doc->html_body, c.html);
    EXPECT_EQ(doc->notes, c.notes);
}

// A message holding only a subject stream (0x0037), which is enough for open_msg to accept it.
// Each call gives a fresh fixture, onto which a case chains its body streams.
MsgFixture message() { return std::move(MsgFixture().unicode("", 0x0037, "s")); }

// When the plain body wins it is reported untrimmed. HTML goes through html_to_text, and RTF
// paragraphs become line breaks. An empty UTF-16 HTML body is still chosen ahead of the RTF, while
// an empty binary HTML stream is passed over in favour of the 8-bit one.
TEST(SelectMsgBody, Precedence) {
    const BodyCase cases[] = {
        {message().unicode("", kBody, "\n\nHi\n\n").unicode("", kHtml, "<p>html</p>").binary("", kRtf, kBrokenRtf),
         "body",
         "\n\nHi\n\n",
         "<p>html</p>",
         {},
         "a visible plain body wins, untrimmed; the HTML is still read"},
        {message().unicode("", kBody, " \r\n\t").unicode("", kHtml, "<p>a &amp; b</p>").binary("", kRtf, kBrokenRtf),
         "html",
         "a & b",
         "<p>a &amp; b</p>",
         {},
         "a blank plain body gives way to HTML"},
        {message().binary("", kHtml, {}).string8("", kHtml, "<b>8-bit</b>"),
         "html",
         "8-bit",
         "<b>8-bit</b>",
         {},
         "an empty binary HTML stream passes on to the 8-bit one"},
        {message().unicode("", kHtml, "").binary("", kRtf, kBrokenRtf),
         "html",
         "",
         "",
         {},
         "an empty UTF-16 HTML body still counts; the RTF is not read"},
        {message().binary("", kRtf, literal_lzfu("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Hello\\par World}")),
         "rtf",
         "Hello\nWorld",
         std::nullopt,
         {},
         "RTF without encapsulated HTML"},
        {message().binary("", kRtf, stored_rtf("{\\rtf1\\fromhtml1{\\*\\htmltag <p>}x{\\*\\htmltag </p>}}")),
         "rtf-html",
         "x",
         "<p>x</p>",
         {},
         "RTF with encapsulated HTML"},
        {message().binary("", kRtf,
                          stored_rtf("{\\rtf1 a\xE9"
                                     "b}")),
         "rtf",
         "a\xEF\xBF\xBD"
         "b",
         std::nullopt,
         {},
         "an ill-formed byte reaches the reader as U+FFFD"},
        {message().binary("", kRtf, stored_rtf("{\\rtf1 \\par}")),
         "rtf",
         "\n",
         std::nullopt,
         {},
         "an RTF body without text keeps its label"},
        {message().binary("", kRtf, kBrokenRtf),
         "none",
         "",
         std::nullopt,
         {"compressed RTF body could not be decoded: shorter than the 16-byte header"},
         "15-byte RTF stream"},
        {message().binary("", kRtf, {0x0C, 0, 0, 0, 0, 0, 0, 0, 0x34, 0x12, 0, 0, 0, 0, 0, 0}),
         "none",
         "",
         std::nullopt,
         {"compressed RTF body could not be decoded: unknown compression type 0x00001234"},
         "unknown compression"},
        {message(), "none", "", std::nullopt, {}, "no body at all"},
    };
    for (const auto& c : cases) check(c);
}

// HTML bytes are decoded with the internet code page (0x3FDE) before the message code page
// (0x3FFD). A page that is not supported falls back to Latin-1 with a note. The HTML note is
// raised even when the plain body is the one shown.
TEST(SelectMsgBody, HtmlCodePages) {
    const BodyCase cases[] = {
        {message().fixed("", 32, {{0x0003, 0x3FDE, 50220}}).binary("", kHtml, {'<', 'i', '>', 0xE9}),
         "html",
         "\xC3\xA9",
         "<i>\xC3\xA9",
         {"HTML body: code page 50220 not supported; decoded as Latin-1"},
         "unsupported page"},
        {message().fixed("", 32, {{0x0003, 0x3FFD, 1252}, {0x0003, 0x3FDE, 65001}}).binary("", kHtml, {'a', 0xFF, 'b'}),
         "html",
         "a\xEF\xBF\xBD"
         "b",
         "a\xEF\xBF\xBD"
         "b",
         {"HTML body: 1 byte sequence(s) undefined in code page 65001 replaced with U+FFFD"},
         "the internet code page comes first for HTML; undefined bytes stay U+FFFD"},
        {message().fixed("", 32, {{0x0003, 0x3FFD, 874}}).unicode("", kBody, "plain").string8("", kHtml, "x"),
         "body",
         "plain",
         "x",
         {"HTML body: code page 874 not supported; decoded as Latin-1"},
         "HTML notes also when the plain body wins"},
    };
    for (const auto& c : cases) check(c);
}

// The message's code page decodes an 8-bit plain body, and its notes come first.
TEST(SelectMsgBody, EightBitPlainBody) {
    // The attachment storage has only an 8-byte property header and no data stream, so it raises
    // the reference-only note. That note must come after the body's code-page note.
    MsgFixture f = message();
    f.fixed("", 32, {{0x0003, 0x3FFD, 65001}}).string8("", kBody, "caf\xE9");
    f.fixed("__attach_version1.0_#00000000/", 8, {});
    check({std::move(f),
           "body",
           "caf\xC3\xA9",
           std::nullopt,
           {"8-bit string had 1 undefined sequence(s) in code page 65001; decoded as Windows-1252",
            "__attach_version1.0_#00000000: attach method 1, no data stream (__substg1.0_37010102) \u2014 a "
            "reference-only attachment; nothing to embed"},
           "body notes before attachment notes"});
}

}  // namespace
}  // namespace brevane
