/*
 * Checks how emit_text_line turns one UTF-8 line into text objects: the font chosen for each
 * character, normalisation that replaces or drops characters, Arabic shaping and order, and the x
 * at which each run starts. parse_runs reads the operators back as resource, x and operand.
 * glyph_operand builds the expected hex for embedded runs from find_glyph, and measure_text
 * supplies the widths that the x positions must add up to. is_renderable_char is checked
 * separately against the same kinds of characters.
 */
#include "pdfout.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "ascii.h"
#include "code_points.h"
#include "fonts.h"
#include "line.h"
#include "measure.h"
#include "numbers.h"

namespace brevane {
namespace {

// One text object of a content stream: its font resource, x position and the operand
// of Tj, "(literal)" or "<glyph ids>".
struct DrawnRun {
    std::string resource, x, operand;
};

std::vector<DrawnRun> parse_runs(const std::string& operators) {
    // Matches only text objects at size 10 on baseline 700, with either a literal or an uppercase
    // hex operand.
    static const std::regex kRun(R"(BT /(F\d+) 10 Tf (\S+) 700\.00 Td (\(.*?\)|<[0-9A-F]*>) Tj ET\n)");
    std::vector<DrawnRun> runs;
    std::size_t consumed = 0;
    for (auto it = std::sregex_iterator(operators.begin(), operators.end(), kRun); it != std::sregex_iterator(); ++it) {
        // Each match must begin where the previous one ended, and the last must reach the end of
        // the string. So any operator outside this pattern fails the test instead of being
        // skipped.
        EXPECT_EQ(static_cast<std::size_t>(it->position()), consumed) << "unexpected operators: " << operators;
        consumed = static_cast<std::size_t>(it->position() + it->length());
        runs.push_back({(*it)[1], (*it)[2], (*it)[3]});
    }
    EXPECT_EQ(consumed, operators.size()) << "unexpected operators: " << operators;
    return runs;
}

// The glyph-id operand that an embedded run draws for `text`.
std::string glyph_operand(std::u32string_view text) {
    std::string hex = "<";
    for (const char32_t ch : text) {
        const auto glyph = find_glyph(ch);
        EXPECT_TRUE(glyph.has_value()) << static_cast<std::uint32_t>(ch);
        // Each glyph id is written as four hex digits; a character without a glyph fails the
        // expectation and adds nothing.
        if (glyph) append_hex(hex, glyph->glyph_id, 4);
    }
    return hex + ">";
}

using testing::utf8;

// An empty x or operand in an expected run is left unchecked. In the ideograph case, 'abc' is 556
// + 556 + 500 = 1612 units, so the fallback run starts at 48 + 16.12 = 64.12. Its two 1000-unit
// glyphs at size 10 then push 'def' to 84.12.
TEST(EmitTextLine, RunsPerFont) {
    const struct {
        std::u32string_view text;
        std::uint8_t font;
        std::vector<DrawnRun> runs;
        std::string_view why;
    } cases[] = {
        {U"a\u00A0b", 3, {{"F3", "48.00", "(a b)"}}, "a no-break space becomes a space"},
        {U"co\u00ADop", 3, {{"F3", "48.00", "(coop)"}}, "a soft hyphen is removed"},
        {U"\u200B\u200B\uFEFF", 3, {}, "a line that normalisation empties draws nothing"},
        {U"", 3, {}, "an empty line draws nothing"},
        {U"abc\u4E2D\u6587def",
         3,
         {{"F3", "48.00", "(abc)"}, {"F10", "64.12", glyph_operand(U"\u4E2D\u6587")}, {"F3", "84.12", "(def)"}},
         "ideographs in the fallback font, each 1000 units wide, between Helvetica runs"},
        {U"\u03B1\u03B2 \u03B3",
         3,
         {{"F9", "48.00", glyph_operand(U"\u03B1\u03B2")}, {"F3", "", "( )"}, {"F9", "", glyph_operand(U"\u03B3")}},
         "Greek, a Latin space, Greek: three runs"},
        {U"\U0001F600x\u0080", 3, {{"F3", "48.00", "(?x?)"}}, "uncovered characters print as '?' in the Helvetica run"},
        {U"\u20AC\t\r",
         3,
         {{"F3", "48.00", "(\\200\\011\\015)"}},
         "the euro sign and control characters are Helvetica"},
        {U"ab \u03A9",
         4,
         {{"F4", "48.00", "(ab )"}, {"F9", "", glyph_operand(U"\u03A9")}},
         "bold face for Windows-1252 text, the regular embedded font for the rest"},
        {U"\u0628\u0628",
         3,
         {{"F9", "48.00", glyph_operand(U"\uFE90\uFE91")}},
         "Arabic shaped and drawn right to left"},
        {U"\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645",
         3,
         {{"F9", "48.00", glyph_operand(U"\uFEE2\uFEEB\uFE8D\uFEEE\uFEA7\uFBFD\uFEE3")}},
         "the non-joiner keeps the letters apart and is not drawn"},
        {U"\u0628\u200D", 3, {{"F9", "48.00", glyph_operand(U"\uFE91")}}, "the joiner joins and is not drawn"},
        {U"\u0661\u0662",
         3,
         {{"F9", "48.00", glyph_operand(U"\u0661\u0662")}},
         "Arabic-Indic digits alone keep their order"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        PdfDocument document = new_pdf_document();
        const auto runs = parse_runs(emit_text_line(document, c.font, 10, 48, 700, utf8(c.text)));
        ASSERT_EQ(runs.size(), c.runs.size());
        for (std::size_t i = 0; i < runs.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(runs[i].resource, c.runs[i].resource);
            if (!c.runs[i].x.empty()) {
                EXPECT_EQ(runs[i].x, c.runs[i].x);
            }
            if (!c.runs[i].operand.empty()) {
                EXPECT_EQ(runs[i].operand, c.runs[i].operand);
            }
        }
    }
}

TEST(EmitTextLine, RunsAdvanceByTheirMeasuredWidth) {
    PdfDocument document = new_pdf_document();
    // Five runs are expected. Each run after the first must start at 48 plus the measure_text
    // widths of the runs before it, formatted through append_coordinate so that the strings
    // compare exactly.
    const std::string text = "Hi \xCE\xB1\xCE\xB2\xCE\xB3 \xE4\xB8\xAD!";
    const auto runs = parse_runs(emit_text_line(document, 3, 10, 48, 700, text));
    ASSERT_EQ(runs.size(), 5u);
    const double widths[] = {measure_text(3, "Hi ", 10), measure_text(3, "\xCE\xB1\xCE\xB2\xCE\xB3", 10),
                             measure_text(3, " ", 10), measure_text(3, "\xE4\xB8\xAD", 10)};
    double x = 48;
    for (std::size_t i = 0; i < 4; ++i) {
        x += widths[i];
        std::string expected;
        append_coordinate(expected, x);
        EXPECT_EQ(runs[i + 1].x, expected) << i;
    }
    // Drawing through an embedded font must record the glyphs in used_glyphs.
    EXPECT_FALSE(document.used_glyphs.empty()) << "embedded glyphs are recorded";
}

// Each run's width is taken from the glyph index as its characters are drawn; it must be
// measure_text's width of what the run draws, whatever normalisation removed or changed.
TEST(EmitTextLine, RunsAdvanceByTheWidthOfWhatTheyDraw) {
    const struct {
        std::u32string_view text;
        std::vector<std::u32string_view> drawn;  // the runs before the last
        std::string_view why;
    } cases[] = {
        {U"\u4E2D\u3000\u6587!",
         {U"\u4E2D", U" ", U"\u6587"},
         "an ideographic space is drawn and measured as a Helvetica space, not as its glyph"},
        {U"\u4E2D\uFEFF\u6587!", {U"\u4E2D\u6587"}, "a byte order mark between ideographs adds no width"},
        {U"\u0411\u00A0\u0412!", {U"\u0411", U" ", U"\u0412"}, "a no-break space between Cyrillic letters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        PdfDocument document = new_pdf_document();
        const auto runs = parse_runs(emit_text_line(document, 3, 10, 48, 700, utf8(c.text)));
        // Every case ends in '!', which forms its own final run, so only the widths of the listed
        // runs are summed.
        ASSERT_EQ(runs.size(), c.drawn.size() + 1);
        double x = 48;
        for (std::size_t i = 0; i < c.drawn.size(); ++i) {
            x += measure_text(3, utf8(c.drawn[i]), 10);
            std::string expected;
            append_coordinate(expected, x);
            EXPECT_EQ(runs[i + 1].x, expected) << i;
        }
    }
}

// A character counts as renderable when it is drawn or dropped without a '?': it has a
// Windows-1252 byte, a glyph in an embedded font, or a normalisation rule. Only the false cases
// would print as '?'.
TEST(IsRenderableChar, Cases) {
    const struct {
        char32_t ch;
        bool renderable;
        std::string_view why;
    } cases[] = {
        {U'?', true, "the replacement itself"},
        {U'a', true, "Windows-1252"},
        {0x20AC, true, "euro sign at 0x80"},
        {0x200D, true, "removed before drawing, never a '?'"},
        {0xFEFF, true, "removed before drawing, never a '?'"},
        {0x3000, true, "becomes a space"},
        {0x4E2D, true, "covered by the fallback font"},
        {0x05D0, true, "Hebrew in DejaVu Sans"},
        {0x0080, false, "a C1 control has neither a Windows-1252 byte nor a glyph"},
        {0x1F600, false, "in no font's blocks"},
        {0x0301, false, "combining accents lie in no font's blocks"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(is_renderable_char(c.ch), c.renderable);
    }
}

}  // namespace
}  // namespace brevane
