// Windows-1252 bytes, literal strings, the embedded fonts, measuring and wrapping.
#include "pdfout.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>

#include "code_points.h"
#include "fonts.h"
#include "measure.h"
#include "platform.h"
#include "test_support.h"
#include "truetype.h"
#include "utf8.h"
#include "winansi.h"

namespace brevane {
namespace {

using testing::utf8;

// Each case pairs a code point with the byte it must become. Every character outside Windows-1252,
// including the C1 controls and the code page's unassigned slot, becomes 0x3F, the '?' byte. ASCII
// controls such as the tab keep their own value.
TEST(ToWinansiByte, Cases) {
    const struct {
        char32_t ch;
        std::uint8_t byte;
        const char* why;
    } cases[] = {
        {0x20AC, 0x80, "euro sign"},
        {0x2022, 0x95, "bullet"},
        {0x2014, 0x97, "em dash"},
        {0x2122, 0x99, "trade mark"},
        {0x0152, 0x8C, "OE ligature"},
        {0x0178, 0x9F, "Y with diaeresis"},
        {0x0080, 0x3F, "C1 controls are not Windows-1252 characters"},
        {0x0081, 0x3F, "nor is the code page's hole"},
        {0x0100, 0x3F, "A with macron"},
        {0x4E2D, 0x3F, "CJK ideograph"},
        {0x1F600, 0x3F, "outside the Basic Multilingual Plane"},
        {U'\t', 0x09, "control characters keep their byte"},
        {0x00E9, 0xE9, "Latin-1 letter"},
        {0x00A0, 0xA0, "no-break space"},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE puts the case's reason into any failure in this loop turn, so a failing
        // expectation names its case.
        SCOPED_TRACE(c.why);
        EXPECT_EQ(to_winansi_byte(c.ch), c.byte);
    }
}

// The result is the body of a PDF literal string with no surrounding parentheses. Parentheses and
// backslash get a backslash in front. Bytes outside printable ASCII become three-digit octal
// escapes of their Windows-1252 byte: "\xC3\xA9" decodes to U+00E9, byte 0xE9, octal 351. The NUL
// case uses the length constructor, because a plain literal would end at the zero byte.
TEST(EscapePdfString, Cases) {
    const struct {
        std::string in, out, why;
    } cases[] = {
        {"", "", "empty text gives no bytes"},
        {"a(b)c\\d", "a\\(b\\)c\\\\d", "delimiters and backslash escaped"},
        {"\xC3\xA9", "\\351", "Latin-1 letter as octal"},
        {"\n", "\\012", "line feed as octal"},
        {"\x7F", "\\177", "DEL as octal"},
        {"\xE2\x82\xAC", "\\200", "euro sign at 0x80"},
        {"\xE4\xB8\xAD", "?", "outside WinAnsiEncoding"},
        {"\xFF", "?", "ill-formed UTF-8 is U+FFFD"},
        {std::string("a\0b", 3), "a\\000b", "NUL is data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(escape_pdf_string(c.in), c.out);
    }
}

// PDFDocEncoding shares Latin-1 with Windows-1252 but places the typographic characters elsewhere.
// The euro sign becomes 0xA0 (\240), not 0x80, and the em dash becomes \204. The no-break space
// turns into an ordinary space, and the soft hyphen is removed entirely.
TEST(EscapePdfTextString, UsesPdfDocEncoding) {
    const struct {
        std::u32string in;
        std::string out, why;
    } cases[] = {
        {U"Caf\u00E9 (1)", "Caf\\351 \\(1\\)", "Latin-1 is shared"},
        {U"\u20AC", "\\240", "euro sign"},
        {U"\u2014\u2022\u2122\u2026", "\\204\\200\\222\\203", "dash, bullet, trade mark, ellipsis"},
        {U"\u02C6\u02DC", "\\032\\037", "modifier circumflex and tilde"},
        {U"a\u00A0b", "a b", "no-break space becomes a space"},
        {U"a\u00ADb", "ab", "soft hyphen dropped"},
        {U"\u4E2D", "?", "outside Windows-1252"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // utf8 turns the UTF-32 literal into the UTF-8 bytes the function takes.
        EXPECT_EQ(escape_pdf_text_string(utf8(c.in)), c.out);
    }
}

// Titles PDFDocEncoding can show keep their literal; any other is UTF-16BE as a whole.
TEST(PdfTextString, LiteralOrUtf16) {
    // pdf_text_string returns a whole string token, delimiters included. A single character that
    // PDFDocEncoding lacks switches the whole title to hex: a FEFF byte-order mark, then UTF-16BE
    // code units. For example, U+1F600 becomes the surrogate pair D83D DE00.
    const struct {
        std::u32string in;
        std::string out, why;
    } cases[] = {
        {U"Gr\u00FC\u00DFe \u2014 10 \u20AC?", "(Gr\\374\\337e \\204 10 \\240?)", "Latin: the literal as before"},
        {U"", "()", "empty"},
        {U"\u00A0\u00AD", "( )", "no-break space and soft hyphen as before"},
        {U"\u03A9 \u20AC", "<FEFF03A9002020AC>", "Greek: every character in UTF-16"},
        {U"\u4E2D(", "<FEFF4E2D0028>", "CJK; a parenthesis needs no escape in hex"},
        {U"\U0001F600", "<FEFFD83DDE00>", "beyond the BMP: a surrogate pair"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(pdf_text_string(utf8(c.in)), c.out);
    }
    // This case sits outside the table because its input is raw bytes, not a UTF-32 literal. The
    // stray 0xFF decodes to U+FFFD, which PDFDocEncoding cannot show, so the hex form is chosen.
    EXPECT_EQ(pdf_text_string("a\xFF"), "<FEFF0061FFFD>") << "ill-formed UTF-8 is U+FFFD";
}

// ---------------------------------------------------------------------------
// Fonts

TEST(EmbeddedFonts, Table) {
    // The table's order fixes the font indexes: 0 is DejaVu Sans and 1 is the fallback font.
    // find_glyph reports these indexes in FontGlyph::font_index.
    const auto& fonts = embedded_fonts();
    EXPECT_EQ(fonts[0].data.size(), dejavu_sans_ttf().size());
    EXPECT_EQ(fonts[0].base_font, "DejaVuSans");
    EXPECT_EQ(fonts[0].resource, "F9");
    EXPECT_EQ(fonts[0].first_object, 5u);
    EXPECT_EQ(fonts[0].default_width, 600);
    EXPECT_EQ(fonts[1].data.size(), droid_sans_fallback_ttf().size());
    EXPECT_EQ(fonts[1].base_font, "DroidSansFallback");
    EXPECT_EQ(fonts[1].resource, "F10");
    EXPECT_EQ(fonts[1].first_object, 10u);
    EXPECT_EQ(fonts[1].default_width, 1000);
}

// find_glyph answers nullopt in two cases: for every character Windows-1252 holds, which stays
// with Helvetica even inside a DejaVu block, and for characters in no embedded block. Otherwise it
// returns the font index and the glyph id.
TEST(FindGlyph, Cases) {
    const struct {
        char32_t ch;
        std::optional<FontGlyph> glyph;
        const char* why;
    } cases[] = {
        {0x00E9, std::nullopt, "Windows-1252 letter is Helvetica's"},
        {0x20AC, std::nullopt, "so is the euro sign"},
        {0x0152, std::nullopt, "and the OE ligature inside a DejaVu block"},
        {U'?', std::nullopt, "question mark lies in no block"},
        {0x0E01, std::nullopt, "Thai is in no block"},
        {0x1F600, std::nullopt, "DejaVu has the emoji but it is in no block"},
        {0x0100, FontGlyph{0, 194}, "A with macron"},
        {0x4E2D, FontGlyph{1, 586}, "CJK ideograph"},
        {0x0378, std::nullopt, "unassigned inside the Greek block maps to no glyph"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(find_glyph(c.ch), c.glyph);
    }
    // Only the font is pinned for U+3042, not the glyph id.
    ASSERT_TRUE(find_glyph(0x3042));
    EXPECT_EQ(find_glyph(0x3042)->font_index, 1);
}

// These readers take the raw font bytes directly. font_glyph_for_char looks the character up in
// cmap, glyph_advance reads the horizontal metrics, and glyph_top gives the outline's top. A glyph
// with no outline, or a character the font lacks, gives nullopt.
TEST(TrueType, Cases) {
    const auto dejavu = dejavu_sans_ttf();
    const auto droid = droid_sans_fallback_ttf();
    const auto alpha = font_glyph_for_char(dejavu, 0x03B1);
    ASSERT_TRUE(alpha);
    EXPECT_EQ(glyph_advance(dejavu, *alpha), 659);
    EXPECT_EQ(glyph_advance(droid, *font_glyph_for_char(droid, 0x4E00)), 1000);
    const auto h = font_glyph_for_char(dejavu, 'H');
    ASSERT_TRUE(h);
    EXPECT_EQ(glyph_top(dejavu, *h), 1493);
    EXPECT_EQ(glyph_top(dejavu, *font_glyph_for_char(dejavu, ' ')), std::nullopt) << "space has no outline";
    EXPECT_EQ(font_glyph_for_char(droid, 'H'), std::nullopt);
    // DejaVu's horizontal metrics stop before its last glyphs, which share the last advance.
    EXPECT_EQ(glyph_advance(dejavu, 6240), glyph_advance(dejavu, 6237));
    // Even a glyph id past the font's glyph count gets the last advance rather than nullopt.
    EXPECT_EQ(glyph_advance(dejavu, 65535), glyph_advance(dejavu, 6237));
}

TEST(TrueType, DescriptorMetrics) {
    // Descriptor values come in a different scale from glyph_top. The H glyph's top of 1493
    // appears here as a cap height of 729.
    const auto dejavu = read_descriptor_metrics(dejavu_sans_ttf());
    EXPECT_EQ(dejavu.bbox, (std::array<std::int32_t, 4>{-1021, -463, 1793, 1232}));
    EXPECT_EQ(dejavu.ascent, 928);
    EXPECT_EQ(dejavu.descent, -236);
    EXPECT_EQ(dejavu.cap_height, 729) << "from the H glyph: its OS/2 table is version 1";
    const auto droid = read_descriptor_metrics(droid_sans_fallback_ttf());
    EXPECT_EQ(droid.bbox, (std::array<std::int32_t, 4>{-20, -238, 1004, 902}));
    EXPECT_EQ(droid.ascent, 1043);
    EXPECT_EQ(droid.descent, -266);
    EXPECT_EQ(droid.cap_height, 715);
}

// A font file made of the given tables, for readers facing malformed data.
std::vector<std::uint8_t> make_font(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& tables) {
    std::vector<std::uint8_t> out = {0, 1, 0, 0, 0, static_cast<std::uint8_t>(tables.size()), 0, 0, 0, 0, 0, 0};
    // The first table starts right after the header and the directory. With one table, that is
    // offset 12 + 16 = 28.
    std::uint32_t offset = static_cast<std::uint32_t>(12 + 16 * tables.size());
    const auto put32 = [&out](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
    };
    for (const auto& [tag, bytes] : tables) {
        out.insert(out.end(), tag.begin(), tag.end());
        // The checksum is left at zero.
        put32(0);
        put32(offset);
        put32(static_cast<std::uint32_t>(bytes.size()));
        offset += static_cast<std::uint32_t>(bytes.size());
    }
    // Bodies go in the same order as the directory entries, so each offset computed above points
    // at its own body.
    for (const auto& table : tables) out.insert(out.end(), table.second.begin(), table.second.end());
    return out;
}

// Trace of the mapping: the delta 0xFFC9 is -55 modulo 65536, so 'A' (65) maps to glyph 10 and 'C'
// to 12. The second segment's range offset of 4 is measured from its own slot. It skips the last
// slot and lands on the glyph array's first entry, 20; that segment's delta is 0, so the glyph
// stays 20. 'D' falls between the end 'C' and the start 'a', so it is in no segment.
TEST(TrueType, Format4OnlyCmap) {
    // One (3,1) format-4 subtable: 'A'-'C' by delta to glyphs 10-12, 'a' through the glyph array.
    const std::vector<std::uint8_t> cmap = {
        0,    0,    0, 1,   0,    3,    0, 1, 0, 0, 0, 12,        // version, one record at 12
        0,    4,    0, 40,  0,    0,    0, 6, 0, 0, 0, 0,  0, 0,  // format 4, length, language, 3 segments
        0,    'C',  0, 'a', 0xFF, 0xFF, 0, 0,                     // end codes, pad
        0,    'A',  0, 'a', 0xFF, 0xFF,                           // start codes
        0xFF, 0xC9, 0, 0,   0,    1,                              // deltas: 'A' + delta = 10
        0,    0,    0, 4,   0,    0,                              // range offsets: 'a' reads the array
        0,    20,                                                 // glyph array
    };
    const auto font = make_font({{"cmap", cmap}});
    EXPECT_EQ(font_glyph_for_char(font, 'A'), 10);
    EXPECT_EQ(font_glyph_for_char(font, 'C'), 12);
    EXPECT_EQ(font_glyph_for_char(font, 'a'), 20);
    EXPECT_EQ(font_glyph_for_char(font, 'D'), std::nullopt) << "in no segment";
    EXPECT_EQ(font_glyph_for_char(font, 0x10041), std::nullopt) << "format 4 holds no supplementary character";
    // The font has only a cmap, so advance lookups find no table.
    EXPECT_EQ(glyph_advance(font, 10), std::nullopt) << "no hmtx";
    EXPECT_EQ(read_descriptor_metrics(font).ascent, 1000) << "defaults without head";
}

// Every prefix of a font and fonts with corrupted fields give nothing or a value, never a
// read past the end (the sanitizer build checks that).
TEST(TrueType, HostileFonts) {
    const auto dejavu = dejavu_sans_ttf();
    std::vector<std::uint8_t> copy(dejavu.begin(), dejavu.end());
    for (const std::size_t length :
         std::initializer_list<std::size_t>{0, 5, 6, 11, 12, 27, 28, 100, 400, 1000, 5000, 100000, 400000}) {
        const std::span<const std::uint8_t> prefix(copy.data(), length);
        (void)font_glyph_for_char(prefix, 0x0100);
        (void)glyph_advance(prefix, 194);
        (void)glyph_top(prefix, 43);
        (void)read_descriptor_metrics(prefix);
    }
    // Offsets and counts set to all ones, byte by byte over the table directory.
    for (std::size_t i = 4; i < 12 + 16 * 20; ++i) {
        // A fresh copy on every turn breaks exactly one byte at a time.
        auto broken = copy;
        broken[i] = 0xFF;
        (void)font_glyph_for_char(broken, 0x4E2D);
        (void)glyph_advance(broken, 65535);
        (void)glyph_top(broken, 65535);
        (void)read_descriptor_metrics(broken);
    }
    // Every table is present but empty. The lookups must give nullopt, and the descriptor metrics
    // must fall back to their defaults.
    const auto empty = make_font({{"head", {}}, {"hhea", {}}, {"hmtx", {}}, {"loca", {}}, {"glyf", {}}, {"cmap", {}}});
    EXPECT_EQ(font_glyph_for_char(empty, 'A'), std::nullopt);
    EXPECT_EQ(glyph_advance(empty, 1), std::nullopt);
    EXPECT_EQ(glyph_top(empty, 1), std::nullopt);
    EXPECT_EQ(read_descriptor_metrics(empty).bbox[0], -1000);
}

// ---------------------------------------------------------------------------
// Measuring

TEST(MeasureText, Cases) {
    // A width is the sum of the glyph widths in thousandths of an em, times the size over 1000.
    // For "Hello" at size 10: 722+556+222+222+556 = 2278, which gives 22.78 points. Font 3 is the
    // regular face and font 4 the bold one. Characters outside Windows-1252 take their embedded
    // font's advance, and characters no font holds are measured as '?': 556, or 611 in bold.
    const struct {
        std::uint8_t font;
        std::u32string text;
        double points;
        const char* why;
    } cases[] = {
        {3, U"Hello", 22.78, "722 + 556 + 222 + 222 + 556"},
        {4, U"From: ", 31.11, "bold label"},
        {3, U"", 0, "empty"},
        {3, U"\u00E9", 5.56, "accented letter"},
        {4, U"\u00E9", 5.56, "accented letter, bold"},
        {3, U"\u20AC", 5.56, "euro sign"},
        {3, U"\u00A0", 2.78, "no-break space counts as a space"},
        {3, U"\u3000", 2.78, "ideographic space too"},
        {3, U"\u00AD\u200B\uFEFF", 0, "invisible format characters"},
        {3, U"\u03B1", 6.59, "Greek alpha in DejaVu Sans"},
        {4, U"\u4E2D", 10, "CJK ideograph, any face"},
        {3, U"\U0001F600", 5.56, "prints as '?'"},
        {4, U"\U0001F600", 6.11, "prints as a bold '?'"},
        {3, U"\t", 5.56, "control character"},
        {3, U"\u2026", 10, "ellipsis at its real width"},
        {3, U"\u2014", 10, "em dash"},
        {3, U"\u2122", 10, "trade mark"},
        {3, U"\u00C0", 6.67, "A with grave"},
        {4, U"\u00FC", 6.11, "bold u with diaeresis"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The tolerance allows only rounding error from floating-point sums.
        EXPECT_NEAR(measure_text(c.font, utf8(c.text), 10), c.points, 1e-9);
    }
}

// ---------------------------------------------------------------------------
// Wrapping

TEST(WrapText, Cases) {
    // Widths are in points for the regular font at size 10. For the 600-character word, 'x' is 5
    // points wide, and 499.28 / 5 = 99.86, so each line takes 99 characters: 6 × 99 + 6 = 600. A
    // line always keeps at least one character, so widths of 0 or below cut after every character.
    // In the last case, 'é' is 5.56 wide: two fit in 12 (11.12), but three (16.68) do not.
    const std::string x600(600, 'x');
    const struct {
        std::string text;
        double width;
        std::vector<std::string> lines;
        const char* why;
    } cases[] = {
        {"", 499.28, {""}, "empty text gives one empty line"},
        {"   ", 499.28, {""}, "only spaces"},
        {"  a  b", 499.28, {"a  b"}, "leading spaces dropped, inner runs kept"},
        {"a b ", 499.28, {"a b "}, "a trailing space that fits stays"},
        {"aaa bbb", 35, {"aaa", "bbb"}, "the space at the break is dropped"},
        {"aaa  bbb", 35, {"aaa ", "bbb"}, "an extra space that still fits stays on the earlier line"},
        {"aa ab", 27.8, {"aa ab"}, "fits exactly: 556*4 + 278 = 2502 at size 10 is 25.02"},
        {"aa ab", 25.02, {"aa ab"}, "measured width equal to the limit"},
        {"aa ab", 25.01, {"aa", "ab"}, "just over"},
        {x600,
         499.28,
         {std::string(99, 'x'), std::string(99, 'x'), std::string(99, 'x'), std::string(99, 'x'), std::string(99, 'x'),
          std::string(99, 'x'), std::string(6, 'x')},
         "a long word is cut at character boundaries"},
        {"W", 1, {"W"}, "one character wider than the line stays whole"},
        {"ab cd", 0, {"a", "b", "c", "d"}, "width 0 cuts every word into characters"},
        {"ab", -5, {"a", "b"}, "negative width"},
        {"a\nb c", 499.28, {"a\nb c"}, "line feed is no break"},
        {"\xC3\xA9\xC3\xA9\xC3\xA9", 12, {"\xC3\xA9\xC3\xA9", "\xC3\xA9"}, "cuts count characters, not bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(wrap_text(c.text, c.width), c.lines);
    }
}

// A header value wraps to the line width minus its bold label, so its first line must hold fewer
// characters than a body line would.
TEST(WrapText, HeaderValueBreaksBeforeBodyLine) {
    std::string text;
    for (int i = 0; i < 30; ++i) text += "word ";
    const double label = measure_text(kHelveticaBoldFontNumber, "Subject: ", 10);
    EXPECT_LT(wrap_text(text, 499.28 - label)[0].size(), wrap_text(text, 499.28)[0].size());
}

// The greedy algorithm as stated: every candidate measured from its start, every cut found
// by adding up character widths. The linear wrap_text must give the same lines.
std::vector<std::string> reference_wrap(std::string_view text, double width) {
    std::vector<std::string> words;
    for (std::size_t start = 0;;) {
        const std::size_t end = std::min(text.find(' ', start), text.size());
        words.emplace_back(text.substr(start, end - start));
        if (end == text.size()) break;
        start = end + 1;
    }
    const auto chars = [](const std::string& s) {
        std::size_t n = 0;
        for (std::size_t pos = 0; pos < s.size(); ++n) next_code_point(s, pos);
        return n;
    };
    std::vector<std::string> out;
    std::string line;
    for (const std::string& w : words) {
        const std::string candidate = line.empty() ? w : line + " " + w;
        // When a word does not fit, the current line is emitted and the word starts the next one.
        // The single joining space is dropped. For example, "aaa bbb" at 35 gives 36.14 > 35.
        if (line.empty() || measure_text(3, candidate, 10) <= width) {
            line = candidate;
        } else {
            out.push_back(line);
            line = w;
        }
        // The leftover line is cut at the longest prefix whose summed character widths still fit.
        // At least one character is taken, so the loop always shortens the line.
        while (measure_text(3, line, 10) > width && chars(line) >= 2) {
            double added = 0;
            std::size_t head = 0;
            for (std::size_t i = 0; i < chars(line); ++i) {
                added += measure_text(3, take_chars(skip_chars(line, i), 1), 10);
                if (added > width) break;
                head = i + 1;
            }
            head = std::max<std::size_t>(head, 1);
            out.push_back(take_chars(line, head));
            line = skip_chars(line, head);
        }
    }
    // The last line is emitted unless it is empty after earlier lines. Empty text therefore still
    // gives the single line {""}.
    if (!(line.empty() && !out.empty())) out.push_back(line);
    return out;
}

TEST(WrapText, MatchesTheGreedyAlgorithmOnRandomText) {
    // The alphabet lists the space twice, which makes breaks more frequent. It mixes zero-width,
    // fallback-font and CJK characters with a tab and a no-break space.
    const std::u32string alphabet = U"  aimW.\u00E9\u2014\u4E2D\u3042\u03B1\u00AD\u00A0\t";
    // A fixed seed makes every run test the same 400 texts.
    std::mt19937 random(12345);
    for (int round = 0; round < 400; ++round) {
        std::u32string text(random() % 120, U' ');
        for (char32_t& ch : text) ch = alphabet[random() % alphabet.size()];
        const double widths[] = {0, 7.5, 25.02, 60, 120.37, 499.28};
        // The widths cycle through 0, the exact boundary 25.02 and the full line width.
        const double width = widths[round % 6];
        const std::string encoded = utf8(text);
        SCOPED_TRACE(encoded + " at " + std::to_string(width));
        // ASSERT stops at the first mismatch, and the trace shows its text and width.
        ASSERT_EQ(wrap_text(encoded, width), reference_wrap(encoded, width));
    }
}

}  // namespace
}  // namespace brevane
