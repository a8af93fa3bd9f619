/*
 * Checks the Arabic joining table and shape_line, and compares shape_line with GNU FriBidi. The
 * joining test asks Python's unicodedata for the compatibility decompositions of the
 * presentation-form block and checks that each table entry's forms follow from its isolated form.
 * A case table and hostile input check shape_line directly. The FriBidi test runs the iso-codes
 * country-name catalogues through shell pipelines and compares the visual lines. marks_after_base
 * and a few replacements map our output onto FriBidi's conventions first. Local helpers convert
 * between UTF-8 and UTF-32 and split tool output into lines.
 */
#include "shape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "character_data.h"
#include "joining.h"
#include "test_support.h"
#include "unicode.h"
#include "utf8.h"

namespace brevane {
namespace {

// Encodes each code point with append_utf8, the inverse of utf32 below, so UTF-32 test literals
// can be passed as UTF-8.
std::string utf8(std::u32string_view chars) {
    std::string out;
    for (const char32_t ch : chars) append_utf8(out, ch);
    return out;
}

// Decodes UTF-8 one code point at a time; the loop relies on next_code_point moving pos forward on
// every call.
std::u32string utf32(std::string_view text) {
    std::u32string out;
    for (std::size_t pos = 0; pos < text.size();) out.push_back(next_code_point(text, pos));
    return out;
}

// Splits on newlines; a final line with no newline is still kept, and a trailing newline adds no
// empty line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Every form the letter table derives is the one Unicode's compatibility decompositions
// name for that letter (<isolated>, <final>, <initial>, <medial>), read by Python.
TEST(LookupArabicJoining, FormsMatchUnicodeDecompositions) {
    // Prints one line per presentation form: the base letter in hex, the form name without its
    // angle brackets, and the form's code in hex.
    const auto listing = testing::run_command(
        "/usr/bin/python3 -c \"import unicodedata as u\n"
        "for c in range(0xFB50, 0xFF00):\n"
        "  d = u.decomposition(chr(c)).split()\n"
        "  if len(d) == 2 and d[0] in ('<isolated>','<final>','<initial>','<medial>'):\n"
        "    print(d[1], d[0][1:-1], '%04X' % c)\"");
    // A failed Python run ends the test, since nothing below can be checked without the listing.
    ASSERT_TRUE(listing.has_value());
    std::map<std::pair<char32_t, std::string>, char32_t> forms;  // (letter, form name) -> code
    for (const std::string& line : lines_of(*listing)) {
        std::istringstream fields(line);
        std::string letter, form, code;
        fields >> letter >> form >> code;
        // Both codes are parsed as hexadecimal; try_emplace keeps the first code seen for a
        // (letter, form) pair and ignores any later duplicate.
        forms.try_emplace({char32_t(std::stoul(letter, nullptr, 16)), form}, char32_t(std::stoul(code, nullptr, 16)));
    }
    // operator[] inserts 0 for a missing pair, so a form Unicode lacks compares as 0 and fails
    // against the table's derived value.
    auto form_of = [&forms](char32_t letter, const char* name) { return forms[{letter, name}]; };
    int letters = 0;
    // Only letters the table knows are checked, and they are counted so the total can be pinned.
    for (char32_t ch = 0x0600; ch <= 0x06FF; ++ch) {
        const auto letter = lookup_arabic_joining(ch);
        if (!letter) continue;
        SCOPED_TRACE(static_cast<std::uint32_t>(ch));
        ++letters;
        // The forms are taken to lie in a row from the isolated one: final is +1, initial +2,
        // medial +3. For beh the isolated form is U+FE8F, so final U+FE90, initial U+FE91 and
        // medial U+FE92, as the cases below show.
        EXPECT_EQ(form_of(ch, "isolated"), letter->isolated_form);
        // A non-joining letter has only its isolated form, so nothing more is checked.
        if (letter->joining == JoiningType::U) continue;
        EXPECT_EQ(form_of(ch, "final"), letter->isolated_form + 1);
        if (letter->joining == JoiningType::R) {
            // A right-joining letter has isolated and final forms only; U+0649 is the one code
            // point exempted from this check.
            EXPECT_FALSE(forms.contains({ch, "initial"}) && ch != 0x0649) << "right-joining letter with an initial form";
            continue;
        }
        EXPECT_EQ(form_of(ch, "initial"), letter->isolated_form + 2);
        EXPECT_EQ(form_of(ch, "medial"), letter->isolated_form + 3);
    }
    // Exactly 42 letters in U+0600 to U+06FF are in the table.
    EXPECT_EQ(letters, 42);
    // U+0671 and a Latin letter fall outside the table, which is why they never join in
    // shape_line.
    EXPECT_FALSE(lookup_arabic_joining(0x0671).has_value());
    EXPECT_FALSE(lookup_arabic_joining(U'a').has_value());
}

TEST(ShapeLine, Cases) {
    // Each case gives the logical input, the expected visual output and the reason, which
    // SCOPED_TRACE prints when a case fails.
    const struct { std::u32string_view in, out; std::string_view why; } cases[] = {
        {U"Hello, (world) 1,000", U"Hello, (world) 1,000", "no right-to-left character: unchanged"},
        {U"\u0663\u0664 \u06F5", U"\u0663\u0664 \u06F5", "Arabic-Indic digits alone are not right-to-left"},
        {U"\u0628", U"\uFE8F", "beh alone is isolated"},
        {U"\u0628\u0628", U"\uFE90\uFE91", "initial then final, drawn right to left"},
        {U"\u0628\u0628\u0628", U"\uFE90\uFE92\uFE91", "medial between two joiners"},
        {U"\u0628\u0621", U"\uFE80\uFE8F", "hamza does not join: beh stays isolated"},
        {U"\u0628\u0671\u0628", U"\uFE8F\u0671\uFE8F", "letters outside the table do not join"},
        {U"\u0628\u0649", U"\uFEF0\uFE91", "alef maksura takes its final form"},
        {U"\u0649\u0628", U"\uFE8F\uFEEF", "alef maksura is right-joining: never initial"},
        {U"\u0628\u0640\u0628", U"\uFE90\u0640\uFE91", "both behs join the tatweel, which is unchanged"},
        {U"\u0644\u0627", U"\uFEFB", "lam alef ligature, isolated"},
        {U"\u0628\u0644\u0627", U"\uFEFC\uFE91", "lam alef after a dual-joining letter is final"},
        {U"\u0644\u0622\u0644\u0623\u0644\u0625", U"\uFEF9\uFEF7\uFEF5", "the madda and hamza ligatures"},
        {U"\u0644\u064E\u0627", U"\u064E\uFEFB", "the ligature forms across a mark"},
        {U"\u0644\u0627\u0628", U"\uFE8F\uFEFB", "the ligature never joins the letter after it"},
        {U"\u0644 \u0627", U"\uFE8D \uFEDD", "lam, space, alef: no ligature"},
        {U"\u0628\u0651\u0628", U"\uFE90\u0651\uFE91", "a mark is transparent and drawn just before its base"},
        {U"\u064E\u0628", U"\uFE8F\u064E", "a mark that starts the line has no base"},
        {U"\u0628\u200D", U"\u200D\uFE91", "zero-width joiner is join-causing"},
        {U"\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645",
         U"\uFEE2\uFEEB\uFE8D\uFEEE\uFEA7\u200C\uFBFD\uFEE3", "zero-width non-joiner keeps a Persian word apart"},
        {U"\u05E9\u05B8\u05C1\u05DC\u05D5\u05B9\u05DD", U"\u05DD\u05B9\u05D5\u05DC\u05C1\u05B8\u05E9",
         "Hebrew is reordered unshaped, points just before their letters"},
        {U"\u0628 e\u0301", U"e\u0301 \uFE8F", "a mark on Latin text keeps following its letter"},
        {U"\u0628 123", U"123 \uFE8F", "a number keeps its digit order"},
        {U"\u0628 1,000", U"000,1 \uFE8F", "a separator splits the number into groups that swap"},
        {U"abc \u0628\u0628 def", U"abc \uFE90\uFE91 def", "left-to-right line: only the Arabic word turns"},
        {U"\u0628\u0628 abc", U"abc \uFE90\uFE91", "right-to-left line: the Latin word keeps its order"},
        {U"\u0628 abc 12", U"abc 12 \uFE8F", "a number after Latin text stays with it"},
        {U"(\u0628) <\u0628>", U"<\uFE8F> (\uFE8F)", "brackets are mirrored in right-to-left text"},
        {U"\u0628\u00AB\u2039", U"\u203A\u00BB\uFE8F", "guillemets are mirrored"},
        {U"\u202B\u0628", U"\uFE8F\u202B", "embedding controls are mere neutrals"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Inputs are built from UTF-32 literals, encoded to UTF-8 for shape_line, and its output
        // decoded back to UTF-32.
        EXPECT_EQ(utf32(shape_line(utf8(c.in))), c.out);
    }
}

TEST(ShapeLine, HostileInput) {
    EXPECT_EQ(shape_line(""), "");
    // With no right-to-left character the bytes come back untouched, ill-formed ones included, so
    // this compares raw bytes rather than decoding them.
    EXPECT_EQ(shape_line("\xFF\x80 abc"), "\xFF\x80 abc") << "no right-to-left character: bytes unchanged";
    // The output is reversed, so the replacement for the trailing bad byte comes out first, ahead
    // of the isolated letter.
    EXPECT_EQ(utf32(shape_line("\xD8\xA8\xFF")), U"\uFFFD\uFE8F") << "ill-formed bytes become U+FFFD";

    const std::u32string marks(100000, U'\u064E');
    const std::u32string long_line = U"\u0644" + marks + U"\u0627";
    // 100,000 marks sit between lam and alef; as in the one-mark case, all of them come out ahead
    // of a single lam-alef ligature.
    EXPECT_EQ(utf32(shape_line(utf8(long_line))), marks + U"\uFEFB") << "long runs of marks stay linear";
}

// FriBidi's command line draws for terminals, which put a mark over the cell before it:
// it writes marks after their base. We write them before it in right-to-left text,
// where the embedded font draws them over the glyph that follows.
std::u32string marks_after_base(std::u32string text) {
    // Walks the text once; each run of marks that has a character after it is moved to follow that
    // character.
    for (std::size_t i = 0; i < text.size();) {
        if (!is_mark(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && is_mark(text[end])) ++end;
        // A run of marks that ends the text has no character after it and stays where it is.
        if (end == text.size()) break;
        // Rotating the range from the run's start to one past it brings the character to the
        // front: marks m1 m2 then B become B m1 m2.
        std::rotate(text.begin() + static_cast<std::ptrdiff_t>(i), text.begin() + static_cast<std::ptrdiff_t>(end),
                    text.begin() + static_cast<std::ptrdiff_t>(end + 1));
        // Resumes after the moved run, so no mark is moved twice.
        i = end + 1;
    }
    return text;
}

// GNU FriBidi agrees with our reduced algorithm on ordinary words and names: the
// Arabic, Persian and Hebrew country names of Debian's iso-codes.
TEST(ShapeLine, AgreesWithFribidiOnCountryNames) {
    // Both tools must be installed; the test fails rather than passing without them.
    ASSERT_TRUE(testing::tools_installed({"fribidi", "msgunfmt"}));
    for (const std::string language : {"ar", "fa", "he"}) {
        SCOPED_TRACE(language);
        const std::string catalogue = "/usr/share/locale/" + language + "/LC_MESSAGES/iso_3166-1.mo";
        // Keeps each translated name from the catalogue, one per line, dropping the name lines
        // that contain a digit.
        const auto names = testing::run_command("msgunfmt " + catalogue +
                                                " | sed -n 's/^msgstr \"\\(.\\+\\)\"$/\\1/p' | grep -v '[0-9]'");
        ASSERT_TRUE(names.has_value()) << catalogue;
        // The same names piped through fribidi, so line i of each output is the same name in
        // logical and in visual order.
        const auto visual = testing::run_command("msgunfmt " + catalogue +
                                                 " | sed -n 's/^msgstr \"\\(.\\+\\)\"$/\\1/p' | grep -v '[0-9]'"
                                                 " | fribidi --nopad --nobreak");
        ASSERT_TRUE(visual.has_value());
        const auto logical_lines = lines_of(*names);
        const auto visual_lines = lines_of(*visual);
        // Equal line counts keep the lines paired; more than 200 names shows the catalogue was
        // read rather than coming out nearly empty.
        ASSERT_EQ(logical_lines.size(), visual_lines.size());
        ASSERT_GT(logical_lines.size(), 200u);
        for (std::size_t i = 0; i < logical_lines.size(); ++i) {
            // FriBidi ligates no lam-alef across a mark (we do, by design).
            if (logical_lines[i].find("\u0644\u0651\u0627") != std::string::npos) continue;
            std::u32string expected = utf32(visual_lines[i]);
            std::erase(expected, U'\uFEFF');  // FriBidi pads each lam-alef ligature
            // Our marks are moved after their base to match FriBidi's layout before comparing.
            std::u32string ours = marks_after_base(utf32(shape_line(logical_lines[i])));
            std::replace(ours.begin(), ours.end(), U'\uFE80', U'\u0621');  // FriBidi keeps a lone hamza
            EXPECT_EQ(ours, expected) << logical_lines[i];
        }
    }
}

}  // namespace
}  // namespace brevane
