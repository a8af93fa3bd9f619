/*
 * Table-driven tests for the MIME layer: header block parsing and detection, line-end rewriting,
 * UTF-16 text, encoded words, base64 and quoted-printable. Each row carries a `why` that
 * SCOPED_TRACE attaches to any failure, so a broken case names itself. The base64 tests also
 * generate random and every-byte inputs. They require the wide decoder, the scalar one and
 * in-place decoding to give the same bytes and write nothing past them. A last test feeds megabyte
 * values to show the decoders stay linear.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base64_decode.h"
#include "header.h"
#include "mime.h"
#include "test_support.h"
#include "transfer.h"

namespace brevane {
namespace {

using namespace std::literals;

TEST(ParseHeaderBlock, FieldsAndBody) {
    // Each row gives raw message data, the fields and body that parse_header_block must return,
    // and the type assumed when Content-Type names none. Field names are expected lower-cased, and
    // values trimmed and unfolded.
    const struct {
        std::string_view in;
        HeaderMap fields;
        std::string_view body, why;
        // Rows leave this at text/plain except the digest rows. Under message/rfc822 a first line
        // like "X Stray: 1" still opens a header block, while under text/plain the same data stays
        // whole as body.
        std::string_view default_type = "text/plain";
    } cases[] = {
        {"Subject: Hello\n world\n\nBody", {{"subject", "Hello world"}}, "Body", "continuation adds one space"},
        {"A: 1\r\nB: 2\r\n\r\nx\r\n", {{"a", "1"}, {"b", "2"}}, "x\r\n", "CR LF lines"},
        {"A: 1\n  \t \nB: 2\n\nx", {{"a", "1 "}, {"b", "2"}}, "x", "a blank line of spaces is a continuation"},
        {"X-Test : value \n\n", {{"x-test", "value"}}, "", "name and value trimmed"},
        {"S: one\nS: two\n more\n\n", {{"s", "two more"}}, "", "later field replaces, continuation extends it"},
        {"A: 1\nno colon\n next\n\n",
         {{"a", "1"}},
         "no colon\n next\n\n",
         "a continuation line after a stray line extends nothing; the stray line begins a text body"},
        {"Content-Type: text/plain\nContent-Transfer-Encoding: base64\nX-Spam Status: yes\nno colon\n next\n\nSGk=",
         {{"content-type", "text/plain"}, {"content-transfer-encoding", "base64"}, {"x-spam status", "yes next"}},
         "SGk=",
         "before an encoded body a stray line with a colon is a field, one without is skipped and a continuation "
         "after it extends the field before it"},
        {"Content-Type: application/pdf\nfilename=\"a.pdf\"\n\nJVBE",
         {{"content-type", "application/pdf"}},
         "JVBE",
         "a body of another type than text follows the blank line"},
        {"Content-Type: (a) junk\nContent-Transfer-Encoding: 8Bit \nX Weird: 1\n\ntext",
         {{"content-type", "(a) junk"}, {"content-transfer-encoding", "8Bit"}},
         "X Weird: 1\n\ntext",
         "no type/subtype is the default type, and 8bit shows the text as sent"},
        {"Content-ID: <x>\nX Weird: 1\n\nFrom: a\n\nb",
         {{"content-id", "<x>"}, {"x weird", "1"}},
         "From: a\n\nb",
         "a default type that is no text keeps the body after the blank line",
         "message/rfc822"},
        {"Return-Path: <a@x>\nFrom: a\n\rTo: b\n\r folded\n\r\n\rbody\n\r",
         {{"from", "a"}, {"return-path", "<a@x>"}, {"to", "b folded"}},
         "\rbody\n\r",
         "a CR right after the LF belongs to the line end, under a first line that ends in LF alone"},
        {"A: 1\r\n\r\n\rx", {{"a", "1"}}, "\rx", "after CR LF too, but the body's bytes are kept whole"},
        {"Content-Type: text/plain\nContent-Transfer-Encoding: base64\nX Attachment-Id: f_1\nX-Late: 2\n"
         " folded\nSGk=\nSGk=",
         {{"content-type", "text/plain"},
          {"content-transfer-encoding", "base64"},
          {"x attachment-id", "f_1"},
          {"x-late", "2 folded"}},
         "SGk=\nSGk=",
         "without a blank line, base64 data begins at the first line with no colon that continues nothing"},
        {"Content-Transfer-Encoding: base64\nX Id: 1\n SGk=\n SGk=",
         {{"content-transfer-encoding", "base64"}, {"x id", "1"}},
         " SGk=\n SGk=",
         "data whose lines all begin with a blank is not taken for a field's continuation"},
        {"Content-Transfer-Encoding: base64 (data follows)\nX Id: 1\nSGk=",
         {{"content-transfer-encoding", "base64 (data follows)"}, {"x id", "1"}},
         "SGk=",
         "an encoding is read past its comment"},
        {"Content-Transfer-Encoding: 7bit\nX Id: 1\nHello",
         {{"content-transfer-encoding", "7bit"}},
         "X Id: 1\nHello",
         "before text without a blank line, the first stray line still begins the body"},
        {"X Stray: 1\n\nFrom: a\n\nb",
         {{"x stray", "1"}},
         "From: a\n\nb",
         "a digest part whose first line holds a colon but no field has a header block",
         "message/rfc822"},
        {"X Stray: 1\n\nFrom: a\n\nb", {}, "X Stray: 1\n\nFrom: a\n\nb", "text keeps that line"},
        {"Stray\nX Stray: 1\n\nFrom: a\n\nb",
         {},
         "Stray\nX Stray: 1\n\nFrom: a\n\nb",
         "so does a digest part whose first line holds none",
         "message/rfc822"},
        {"S: 1\nstray one\nT: 2\nstray two\n\nbody",
         {{"s", "1"}, {"t", "2"}},
         "stray two\n\nbody",
         "a text body begins after the last field, not at the first stray line"},
        {"Content-Type: text/html\nStray\n\n<p>x",
         {{"content-type", "text/html"}},
         "Stray\n\n<p>x",
         "any text type is shown as sent"},
        {"Content-Type: (a) Text/Enriched\nContent-Transfer-Encoding: 7bit (plain)\nStray\n\nx",
         {{"content-type", "(a) Text/Enriched"}, {"content-transfer-encoding", "7bit (plain)"}},
         "Stray\n\nx",
         "the type and the encoding read past comments and case"},
        {"Content-Transfer-Encoding: binary\nStray\n\nx",
         {{"content-transfer-encoding", "binary"}},
         "Stray\n\nx",
         "binary is shown as sent"},
        {"Content-Transfer-Encoding: quoted-printable\nStray\n\nx",
         {{"content-transfer-encoding", "quoted-printable"}},
         "x",
         "quoted-printable is not"},
        {" early\nA: 1\n", {{"a", "1"}}, "", "continuation before any field is ignored; no blank line"},
        {"just text\nmore text", {}, "just text\nmore text", "a first line that is no field: no header block"},
        {"Hello Anna, the meeting: moved.\n\nBye",
         {},
         "Hello Anna, the meeting: moved.\n\nBye",
         "a first line whose colon follows words is no field"},
        {"Hello Anna,\n\nthe text", {}, "Hello Anna,\n\nthe text", "a greeting before a blank line stays"},
        {"T\xC3\xA9st: x\n\nb", {}, "T\xC3\xA9st: x\n\nb", "a field name is ASCII"},
        {"From a@x\nS: 1\nHello\nT: 2",
         {{"s", "1"}},
         "Hello\nT: 2",
         "a first mbox From line goes; without a blank line the body begins at the first stray line"},
        {"Microsoft Mail Internet Headers Version 2.0\nSubject: s\n\nb",
         {{"subject", "s"}},
         "b",
         "a stray first line before a header block is skipped"},
        {"Reminder: buy milk\nand eggs\n\nThanks",
         {{"reminder", "buy milk"}},
         "and eggs\n\nThanks",
         "lines after the last field begin the body, the blank line included"},
        {"  all\n  indented\n\nnote", {}, "  all\n  indented\n\nnote", "continuation lines alone make no header block"},
        {"From a@x\nHello\n\nBye", {}, "Hello\n\nBye", "a first mbox From line is a separator, never text"},
        {"S: 1\n \ntext", {{"s", "1 "}}, "text", "a line of one space continues the field; what follows is the body"},
        {"S: 1\n early\nA: 1\nHello there: friend\n",
         {{"a", "1"}, {"s", "1 early"}},
         "Hello there: friend\n",
         "a colon after a blank in the name ends a header block without a blank line"},
        {"S: 1\nHello there: friend\nno colon\n next\nContent-Type: image/png\n\nb",
         {{"content-type", "image/png"}, {"hello there", "friend next"}, {"s", "1"}},
         "b",
         "stray lines before the last field of a block closed by a blank line are read as they always were"},
        {"\xEF\xBB\xBF"
         "From: a@x\n\nb",
         {{"from", "a@x"}},
         "b",
         "a byte order mark is not part of the name"},
        {"\xEF\xBB\xBF"
         "text",
         {},
         "text",
         "nor of the body"},
        {"", {}, "", "empty data"},
        {": v\n\n", {}, ": v\n\n", "a name is not empty"},
        {"A: 1\n\xE2\x80\x83Name\xC2\xA0: a\tb \t\nB: 2\n\n",
         {{"a", "1"}, {"b", "2"}, {"name", "a\tb"}},
         "",
         "names trimmed of White_Space, values of blanks"},
        {"A: \xFF\n\n", {{"a", "\xEF\xBF\xBD"}}, "", "invalid UTF-8 replaced"},
        {"A: x\r\r\n\r\n\nb", {{"a", "x"}}, "\nb", "every trailing CR and LF stripped"},
        {"A: x\ry\n\n", {{"a", "x\ry"}}, "", "an inner CR stays"},
        {"A: a\0b\n\n"sv, {{"a", "a\0b"s}}, "", "NUL is data"},
        {"\n\nbody", {}, "\nbody", "blank first line"},
        {"S: =?utf-8?Q?caf?=\n =?utf-8?Q?=C3=A9?=\n\n",
         {{"s", "caf\xC3\xA9"}},
         "",
         "folded words decoded as one value"},
        {"To: a@x\nCC: c@x\nSubject: s\nTo: b@x,\n d@x\ncc: =?utf-8?Q?=C3=A9?= <e@x>\n\n",
         {{"cc", "c@x, \xC3\xA9 <e@x>"}, {"subject", "s"}, {"to", "a@x, b@x, d@x"}},
         "",
         "To and Cc given twice keep every value, in order, each decoded alone"},
        {"To:\nTo: b@x\nTo: \nCc: =?utf-8?Q?x\nCc: y?=\n\n",
         {{"cc", "=?utf-8?Q?x, y?="}, {"to", "b@x"}},
         "",
         "an empty value adds nothing; an open encoded word cannot close in the next field"},
    };
    for (const auto& c : cases) {
        // Rows have no names, so the trace carries the row's why into every failure the loop
        // reports.
        SCOPED_TRACE(c.why);
        // The encoding decides where a body without a blank line starts. A 7bit text part's body
        // begins at its first stray line. A base64 part reads lines with a colon as fields until a
        // line with none that continues nothing, as the rows ending in "SGk=" show.
        const HeaderBlock block = parse_header_block(c.in, c.default_type);
        // The maps are compared whole, so a field the parser adds or drops fails as surely as a
        // wrong value.
        EXPECT_EQ(block.fields, c.fields);
        EXPECT_EQ(block.body, c.body);
    }
}

// has_header_block looks only ahead of the first blank line. A blank first line opens an empty
// block and a field after stray lines counts, while "x\n\nX: 1" has none because its field lies
// past the blank line.
TEST(HasHeaderBlock, Cases) {
    const struct {
        std::string_view in;
        bool has;
        std::string_view why;
    } cases[] = {
        {"", false, "empty data"},
        {"\n\x89PNG\0", true, "a first blank line opens an empty header block"},
        {"\x89PNG\r\n\x1a\n\0\0\0\rIHDR"sv, false, "a picture has no field"},
        {"From a@x\n\xEF\xBB\xBF\0\nX: 1\n"sv, true, "a field after stray lines"},
        {"x\n\nX: 1", false, "a field after the first blank line does not count"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(has_header_block(c.in), c.has);
    }
}

// read_line_ends_as_line_feeds rewrites the buffer in place. A lone CR becomes LF, and where lines
// end in LF CR each end loses its CR. CR LF and plain LF data keep every byte.
TEST(ReadLineEndsAsLineFeeds, CrAloneAndLfCr) {
    const struct {
        std::string_view in, out, why;
    } cases[] = {
        {"A: 1\r\rb\r", "A: 1\n\nb\n", "CR alone ends each line"},
        {"A: x\ry\n\nb", "A: x\ry\n\nb", "a stray CR beside LF ends stays"},
        {"A: 1\r\n\r\nb\r", "A: 1\r\n\r\nb\r", "CR LF ends stay"},
        {"A: 1\r\n\r\n\rb", "A: 1\r\n\r\n\rb", "a blank CR LF line before a CR is no LF CR line end"},
        {"A: 1\n\nb\n\rc", "A: 1\n\nb\n\rc", "LF ends stay, a CR after a later one too"},
        {"one line", "one line", "no line end at all"},
        {"From: a\n\rS: b\n\r c\n\r\n\rbody\n\r\rx\n\r", "From: a\nS: b\n c\n\nbody\n\rx\n",
         "LF CR ends lose one CR each, so folds and the blank line read as lines"},
        {"\n\rA", "\nA", "a first line that is empty"},
        {"A\n\r", "A\n", "the last line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // A mutable copy, since the function changes the bytes it is given.
        std::string bytes(c.in);
        const std::span<char> read = read_line_ends_as_line_feeds(bytes);
        // The span must start at the buffer's own storage: the rewrite happens within it, as
        // "A\n\r" read as "A\n" shows, and the data is never moved elsewhere.
        EXPECT_EQ(read.data(), bytes.data());
        EXPECT_EQ(std::string_view(read.data(), read.size()), c.out);
    }
}

// decode_utf16_text reads data as UTF-16 only after a byte order mark, FF FE for little-endian and
// FE FF for big-endian. Without one it returns nullopt, and unpaired or incomplete units become
// U+FFFD. In the first row "=\xD8" and "\0\xDE" are the units D83D and DE00, which pair to
// U+1F600.
TEST(DecodeUtf16Text, OnlyDataWithAByteOrderMark) {
    const struct {
        std::string_view in;
        std::optional<std::string> out;
        std::string_view why;
    } cases[] = {
        {"\xFF\xFEH\0\xE9\0=\xD8\0\xDE\n\0"sv, "H\u00E9\U0001F600\n", "little-endian, a pair of surrogates"},
        {"\xFE\xFF\0H\0\xE9\xD8=\xDE\0\0\n"sv, "H\u00E9\U0001F600\n", "big-endian"},
        {"\xFF\xFE\0\xD8H\0"sv, "\uFFFDH", "an unpaired surrogate is replaced"},
        {"\xFF\xFEH\0I"sv, "H\uFFFD", "so is a last odd byte"},
        {"\xFF\xFE", "", "the mark alone"},
        {"H\0I\0"sv, std::nullopt, "no mark: not read as UTF-16"},
        {"\xEF\xBB\xBFHi", std::nullopt, "a UTF-8 mark"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(decode_utf16_text(c.in), c.out);
    }
}

// is_utf16_binary judges marked UTF-16 text by its first KiB. NUL, escape, DEL and lone surrogates
// make the data binary, while tab, LF, form feed, CR and C1 controls do not. The one row without a
// mark is read as not binary.
TEST(IsUtf16Binary, ByTheFirstKibibyte) {
    // The mark and 1,024 'a' bytes, so the NUL appended in its row lies past the checked KiB.
    const std::string text_kib = "\xFF\xFE" + std::string(1'024, 'a');
    const struct {
        std::string in;
        bool binary;
        std::string_view why;
    } cases[] = {
        {"\xFF\xFEH\0\t\0\n\0\x0C\0\r\0=\xD8\0\xDE\xA0\0"s, false, "text, its four controls and a pair"},
        {"\xFE\xFF\0H\xD8=\xDE\0"s, false, "big-endian text"},
        {"\xFF\xFEH\0\0\0"s, true, "a NUL"},
        {"\xFE\xFF\0\x1B"s, true, "an escape"},
        {"\xFF\xFE\x7F\0"s, true, "DEL"},
        {"\xFF\xFE\x93\0\x85\0"s, false, "C1 controls: Windows-1252 punctuation read as Latin-1"},
        {"\xFF\xFE\0\xD8H\0"s, true, "a high surrogate alone"},
        {"\xFF\xFE\0\xDCH\0"s, true, "a low surrogate alone"},
        {"\xFF\xFEH\0\0\xD8"s, true, "a high surrogate at the end"},
        {text_kib + "\0\0"s, false, "past the first KiB"},
        {"\xFF\xFE" + std::string(1'022, 'a') + "\0\xD8\0\xDC"s, false, "a pair across the KiB's end"},
        {"H\0\0\0"s, false, "no mark"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(is_utf16_binary(c.in), c.binary);
    }
}

// Adjacent encoded words lose the white space between them, Unicode spaces such as U+2003
// included, while space next to plain text stays. Each word is decoded on its own, so a UTF-8
// sequence split across two words gives two U+FFFD.
TEST(DecodeEncodedWords, Cases) {
    const struct {
        std::string_view in, out, why;
    } cases[] = {
        {"=?iso-8859-1?Q?caf=E9?= =?iso-8859-1?Q?_bar?=", "caf\xC3\xA9 bar", "space between words dropped"},
        {"a =?utf-8?B?w6k=?= b", "a \xC3\xA9 b", "space next to text kept"},
        {"=?UTF-8?q?=C3=A9t=C3=A9?=", "\xC3\xA9t\xC3\xA9", "encoded text starting with '='"},
        {"=?utf-8?b?w6k=?=", "\xC3\xA9", "lower-case b"},
        {"=?utf-8?X?a_b?=", "a b", "other encodings read as Q"},
        {"=?abc?=", "", "no encoding field"},
        {"=?utf-8?Q?abc", "=?utf-8?Q?abc", "unclosed word stays"},
        {"x =?utf-8?Q?abc", "x =?utf-8?Q?abc", "unclosed word after text"},
        {"=?utf-8?Q?=C3?x?=", "C3?x?=", "the later '?' is not followed by '=': the word ends at the first '?='"},
        {"=?utf-8?Q?a?= \t\xE2\x80\x83 =?utf-8?Q?b?=", "ab", "Unicode white space between words"},
        {"=?utf-8?Q?a?= x =?utf-8?Q?b?=", "a x b", "text between words"},
        {"=?utf-8?Q?=E2=82?= =?utf-8?Q?=AC?=", "\xEF\xBF\xBD\xEF\xBF\xBD", "each word is decoded alone"},
        {"=?koi8-r?Q?=E9?=", "\xC3\xA9", "unknown charset gives Latin-1"},
        {"=?iso-8859-15?Q?=A4?=", "\xE2\x82\xAC", "ISO 8859-15 euro"},
        {"=?utf-8?Q?a=0Ab?=", "a\nb", "control characters stay in the data"},
        {"==?=?", "==?=?", "a '?=' must follow the '=?'"},
        {"=?=?=?=?=?=?", "??", "words of \"=\" between lone question marks"},
        {"plain", "plain", "no words"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(decode_encoded_words(c.in), c.out);
    }
}

// Both alphabets decode alike, and bits are gathered across padding and stray bytes. "QQ==QQ=="
// reads as the digits QQQQ, each Q being 010000, so its 24 bits give 0x41 0x04 0x10. "QQ" gives 12
// bits: one byte 0x41, with four bits dropped.
TEST(DecodeBase64, Cases) {
    const struct {
        std::string_view in, out, why;
    } cases[] = {
        {"QUJD", "ABC", "plain"},
        {"QU\r\nJ D*", "ABC", "line breaks, spaces and stray bytes skipped"},
        {"QQ==QQ==", "A\x04\x10", "padding ignored: the bits of QQQQ"},
        {"QQ", "A", "leftover bits dropped"},
        {"-_-_", "\xFB\xFF\xBF", "'-' and '_' are 62 and 63"},
        {"+/+/", "\xFB\xFF\xBF", "'+' and '/'"},
        {"Q", "", "six bits give nothing"},
        {"AA==", std::string_view("\0", 1), "NUL byte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(decode_base64(c.in), c.out);
    }
}

// Decodes `encoded` byte by byte and through decode_base64_to (the wide path where the
// CPU has one), into a separate buffer and in place: all must give the same bytes and
// write nothing past them. In place the input lies on the heap at its exact size, so a
// sanitiser build also catches a read or write beyond it.
void expect_base64_paths_agree(std::string_view encoded) {
    // A fill byte for the output buffers; any byte past the written length that no longer holds it
    // shows a write out of bounds.
    constexpr char kUntouched = '\xA5';
    // The largest output this encoded size can give, so the reference and wide decoders get the
    // same room.
    const std::size_t room = max_base64_decoded_size(encoded.size());
    std::string expected(room, kUntouched);
    // The byte-by-byte decoder's output is the reference every other path is held to.
    expected.resize(decode_base64_scalar_to(encoded, expected.data()));
    std::string fresh(room, kUntouched);
    const std::size_t written = decode_base64_to(encoded, fresh.data());
    EXPECT_EQ(fresh.substr(0, written), expected);
    EXPECT_EQ(fresh.find_first_not_of(kUntouched, written), std::string::npos) << "a write past the output";
    // Both decoders must also work when the output pointer equals the input pointer.
    for (const auto decode : {decode_base64_to, decode_base64_scalar_to}) {
        const auto buffer = std::make_unique<char[]>(encoded.size());
        std::copy(encoded.begin(), encoded.end(), buffer.get());
        const std::size_t in_place = decode({buffer.get(), encoded.size()}, buffer.get());
        EXPECT_EQ(std::string_view(buffer.get(), in_place), expected) << "in place";
        // Bytes from the returned length on must still hold the original input, so in-place
        // decoding writes only the prefix it returns.
        EXPECT_EQ(std::string_view(buffer.get(), encoded.size()).substr(in_place), encoded.substr(in_place))
            << "in place, a write past the output";
    }
}

// Random digits of both alphabets with what real bodies mix in: one of `line_breaks`
// after every `line_digits` digits, and skipped bytes (blanks, bytes from 0x80 up, '='
// anywhere) now and then.
std::string generated_base64(std::mt19937& random, std::size_t length, std::size_t line_digits,
                             const std::vector<std::string_view>& line_breaks, unsigned skipped_percent) {
    // The 64 digits of the standard alphabet plus '-' and '_', so random quads mix both alphabets.
    static constexpr std::string_view kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/-_";
    // The sv suffix keeps the closing NUL inside the view; a plain literal would end the string
    // before it.
    static constexpr std::string_view kSkipped = " \t\r\n=*\x80\xA0\xC3\xFF\x00"sv;
    std::string out;
    std::size_t digits = 0;
    while (out.size() < length) {
        // Each step adds a skipped byte with chance skipped_percent in 100, otherwise a digit.
        if (random() % 100 < skipped_percent) {
            out += kSkipped[random() % kSkipped.size()];
            continue;
        }
        out += kDigits[random() % kDigits.size()];
        // Only digits are counted, so skipped bytes do not shift the breaks; a line_digits of 0
        // means no breaks at all.
        if (line_digits != 0 && ++digits % line_digits == 0) out += line_breaks[random() % line_breaks.size()];
    }
    // A line break appended last can overshoot `length`. resize trims it, so every input has
    // exactly the length asked for and may end inside a break.
    out.resize(length);
    return out;
}

TEST(DecodeBase64, WidePathAgreesWithScalarOnGeneratedInput) {
    // Forty blanks, more than the 32 bytes around whose multiples the lengths below are chosen.
    const std::string long_break(40, ' ');
    const struct {
        std::size_t line_digits;
        std::vector<std::string_view> line_breaks;
        unsigned skipped_percent;
        std::string_view why;
    } flavours[] = {
        {0, {}, 0, "digits alone: whole blocks"},
        {76, {"\n"}, 0, "LF lines"},
        {76, {"\r\n"}, 0, "CR LF lines"},
        {76, {"\r\n", "\n"}, 0, "CR LF and LF mixed: lines of other shapes"},
        {64, {"\n"}, 0, "lines of whole blocks"},
        {4, {" "}, 0, "a blank after every quad"},
        {8, {long_break}, 0, "breaks longer than a block"},
        {75, {"\n"}, 0, "lines that end inside a quad"},
        {76, {"\r\n"}, 2, "CR LF lines, a stray byte now and then: quads left open"},
        {0, {}, 30, "skipped bytes everywhere"},
    };
    // Lengths 0 to 100 cover every short input. Then come each multiple of 32 from 128 to 384 with
    // three bytes either side, and three long inputs: 101 + 63 + 3 = 167 lengths, each tried three
    // times per flavour.
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 100; ++n) lengths.push_back(n);
    for (std::size_t blocks = 4; blocks <= 12; ++blocks) {
        for (std::size_t n = blocks * 32 - 3; n <= blocks * 32 + 3; ++n) lengths.push_back(n);
    }
    lengths.insert(lengths.end(), {1'000, 4'099, 65'537});
    // A fixed seed gives the same inputs on every run, so a failure can be reproduced.
    std::mt19937 random(20261213);
    for (const auto& flavour : flavours) {
        for (const std::size_t length : lengths) {
            for (int round = 0; round < 3; ++round) {
                SCOPED_TRACE(std::string(flavour.why) + ", length " + std::to_string(length));
                expect_base64_paths_agree(generated_base64(random, length, flavour.line_digits, flavour.line_breaks,
                                                           flavour.skipped_percent));
                // Stops at the first failing input, so one fault is not reported thousands of
                // times across the 5,010 inputs.
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
}

// Each byte value must read the same on both paths in every place: this checks the wide
// path's tables against all 256 values.
TEST(DecodeBase64, EveryByteValueAloneAndInsideABlock) {
    // 72 digits: both alphabets in the first twelve, then 'w' filling out past 64 bytes.
    const std::string digits = "QUJDRGVm-_+/" + std::string(60, 'w');
    // Places at the start, middle and end of the first quad, the start of the next, on either side
    // of byte 32, and the last of the first 64.
    const std::size_t places[] = {0, 1, 3, 4, 13, 31, 32, 35, 63};
    for (int value = 0; value < 256; ++value) {
        const char byte = static_cast<char>(value);
        SCOPED_TRACE("byte " + std::to_string(value));
        // Each value is tried alone, as 40 copies, and set into each place of an otherwise valid
        // run.
        expect_base64_paths_agree(std::string(1, byte));
        expect_base64_paths_agree(std::string(40, byte));
        for (const std::size_t at : places) {
            std::string block = digits;
            block[at] = byte;
            expect_base64_paths_agree(block);
        }
        if (::testing::Test::HasFailure()) return;
    }
}

// Escapes take hex digits in either case. An '=' with no hex pair after it is dropped and the
// bytes after it kept, and '=' followed by line breaks removes all of them. Unescaped blanks and
// breaks stay as sent.
TEST(DecodeQuotedPrintable, Cases) {
    const struct {
        std::string_view in, out, why;
    } cases[] = {
        {"=41=4a", "AJ", "escapes in both cases"},
        {"soft=\r\nbreak", "softbreak", "soft line break CR LF"},
        {"soft=\nbreak", "softbreak", "soft line break LF"},
        {"a=\r\n\r\n\nb", "ab", "every line break after '=' goes"},
        {"=ZZ", "ZZ", "'=' without hex digits is dropped"},
        {"a=", "a", "last byte"},
        {"a=4", "a4", "second last byte"},
        {"a \t\r\nb", "a \t\r\nb", "trailing blanks and hard breaks kept"},
        {"=00", std::string_view("\0", 1), "NUL byte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(decode_quoted_printable(c.in), c.out);
    }
}

// Megabytes in one header value must not make the decoders quadratic.
TEST(DecodeEncodedWords, HostileValuesStayLinear) {
    // 500,000 "=?" pairs make a million bytes in which every '=' could open a word.
    std::string opens;
    for (int i = 0; i < 500'000; ++i) opens += "=?";
    EXPECT_EQ(decode_encoded_words(opens),
              std::string(166'666, '?') + "=?=?");  // lone '?' between words of "=", an unclosed tail
    std::string unclosed;
    // 200,000 copies of an eight-byte almost-word; only the output length is checked, one byte per
    // copy.
    for (int i = 0; i < 200'000; ++i) unclosed += "=?a?Q?=x";
    EXPECT_EQ(decode_encoded_words(unclosed).size(), 200'000u);
    // A 3,000,000-byte value folded onto a continuation line of a million blanks. The fold adds
    // one space, so the value is 3,000,001 bytes.
    const std::string line = "Subject: " + std::string(3'000'000, 'x') + "\n" + std::string(1'000'000, ' ') + "\n\n";
    EXPECT_EQ(parse_header_block(line, "text/plain").fields.at("subject").size(), 3'000'001u);
}

}  // namespace
}  // namespace brevane
