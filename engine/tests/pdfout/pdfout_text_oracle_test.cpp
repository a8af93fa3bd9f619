// The Windows-1252 table, the embedded fonts and the Helvetica widths against Python and
// fontTools.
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
#include "winansi.h"

namespace brevane {
namespace {

using testing::utf8;

// Python's cp1252 codec is an independent table of the code page.
TEST(ToWinansiByte, AgreesWithPythonCp1252) {
    // The script prints one hex byte per code point from 0 to 0x2FFF. For unencodable characters
    // it prints 0x3F, the '?' that to_winansi_byte must also return.
    const auto reference = testing::tool_output({"/usr/bin/python3", "-c",
                                                 "import sys\n"
                                                 "for cp in range(0x3000):\n"
                                                 "    try: b = chr(cp).encode('cp1252')[0]\n"
                                                 "    except UnicodeError: b = 0x3F\n"
                                                 "    sys.stdout.write('%X\\n' % b)"});
    ASSERT_TRUE(reference) << "python3 failed";
    std::istringstream lines(*reference);
    std::string line;
    char32_t cp = 0;
    // The line index is the code point, so line k is compared with to_winansi_byte(k).
    for (; std::getline(lines, line); ++cp)
        ASSERT_EQ(to_winansi_byte(cp), std::stoul(line, nullptr, 16)) << static_cast<unsigned>(cp);
    // This confirms that every one of the 0x3000 lines was read and compared.
    EXPECT_EQ(cp, 0x3000u);
}

// fontTools is an independent TrueType reader: compare every cmap entry, every advance
// and the outline tops with ours, and the index behind find_glyph with the cmap reader.
TEST(TrueType, AgreesWithFontTools) {
    // A missing fontTools fails here with a clear message rather than at the script call.
    ASSERT_TRUE(testing::tool_output({"/usr/bin/python3", "-c", "import fontTools"}))
        << "python3-fonttools is not installed";
    const struct {
        std::uint8_t font_index;
        const char* file;
        int top_step;
    } fonts[] = {
        {0, "DejaVuSans.ttf", 1},
        {1, "DroidSansFallback.ttf", 7},
    };
    for (const auto& f : fonts) {
        SCOPED_TRACE(f.file);
        const auto data = embedded_fonts()[f.font_index].data;
        const auto reference = testing::tool_output(
            {"/usr/bin/python3", (testing::source_dir() / "engine/tests/truetype_reference.py").string(),
             (testing::source_dir() / "engine/fonts" / f.file).string(), std::to_string(f.top_step)});
        ASSERT_TRUE(reference);
        std::istringstream lines(*reference);
        std::string kind;
        std::map<char32_t, std::uint16_t> cmap;
        int tops = 0;
        // The reference prints "C code-point glyph" for cmap entries, "A glyph advance" for
        // advances and "T glyph top" for outline tops. Any other line is skipped whole.
        while (lines >> kind) {
            if (kind == "C") {
                std::string cp_hex;
                unsigned glyph = 0;
                lines >> cp_hex >> glyph;
                const auto cp = static_cast<char32_t>(std::stoul(cp_hex, nullptr, 16));
                // The cmap is kept for the check below, which goes through find_glyph.
                cmap[cp] = static_cast<std::uint16_t>(glyph);
                ASSERT_EQ(font_glyph_for_char(data, cp), glyph) << cp_hex;
            } else if (kind == "A") {
                unsigned glyph = 0, advance = 0;
                lines >> glyph >> advance;
                ASSERT_EQ(glyph_advance(data, static_cast<std::uint16_t>(glyph)), advance) << glyph;
            } else if (kind == "T") {
                unsigned glyph = 0;
                int top = 0;
                lines >> glyph >> top;
                ASSERT_EQ(glyph_top(data, static_cast<std::uint16_t>(glyph)), top) << glyph;
                ++tops;
            } else {
                std::string rest;
                std::getline(lines, rest);
            }
        }
        // These floors catch a reference run that printed little or nothing and so compared almost
        // nothing.
        EXPECT_GT(cmap.size(), 5000u);
        EXPECT_GT(tops, 5000);
        // Every BMP code point that find_glyph assigns to this font must map to that font's own
        // cmap glyph. Code points that go to the other font are skipped.
        for (char32_t cp = 0; cp < 0x10000; ++cp) {
            const auto glyph = find_glyph(cp);
            if (!glyph || glyph->font_index != f.font_index) continue;
            ASSERT_EQ(cmap[cp], glyph->glyph_id) << static_cast<unsigned>(cp);
        }
    }
}

// The widths viewers use for the two faces, from the URW metrics files.
TEST(MeasureText, HelveticaWidthsAgreeWithStandardMetrics) {
    // One glyph name per WinAnsi byte from 0x20 to 0xFF, which is 224 names.
    const std::string names =
        "space exclam quotedbl numbersign dollar percent ampersand quotesingle parenleft parenright asterisk plus "
        "comma hyphen period slash zero one two three four five six seven eight nine colon semicolon less equal "
        "greater question at A B C D E F G H I J K L M N O P Q R S T U V W X Y Z bracketleft backslash "
        "bracketright asciicircum underscore grave a b c d e f g h i j k l m n o p q r s t u v w x y z braceleft "
        "bar braceright asciitilde - Euro - quotesinglbase florin quotedblbase ellipsis dagger daggerdbl "
        "circumflex perthousand Scaron guilsinglleft OE - Zcaron - - quoteleft quoteright quotedblleft "
        "quotedblright bullet endash emdash tilde trademark scaron guilsinglright oe - zcaron Ydieresis - "
        "exclamdown cent sterling currency yen brokenbar section dieresis copyright ordfeminine guillemotleft "
        "logicalnot - registered macron degree plusminus twosuperior threesuperior acute mu paragraph "
        "periodcentered cedilla onesuperior ordmasculine guillemotright onequarter onehalf threequarters "
        "questiondown Agrave Aacute Acircumflex Atilde Adieresis Aring AE Ccedilla Egrave Eacute Ecircumflex "
        "Edieresis Igrave Iacute Icircumflex Idieresis Eth Ntilde Ograve Oacute Ocircumflex Otilde Odieresis "
        "multiply Oslash Ugrave Uacute Ucircumflex Udieresis Yacute Thorn germandbls agrave aacute acircumflex "
        "atilde adieresis aring ae ccedilla egrave eacute ecircumflex edieresis igrave iacute icircumflex "
        "idieresis eth ntilde ograve oacute ocircumflex otilde odieresis divide oslash ugrave uacute ucircumflex "
        "udieresis yacute thorn ydieresis";
    std::vector<std::string> glyph_by_byte;  // from 0x20; "-" where another rule applies
    std::istringstream name_list(names);
    for (std::string name; name_list >> name;) glyph_by_byte.push_back(name);
    ASSERT_EQ(glyph_by_byte.size(), 224u);
    const struct {
        std::uint8_t font;
        const char* afm;
    } faces[] = {
        {3, "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.afm"},
        {4, "/usr/share/fonts/type1/urw-base35/NimbusSans-Bold.afm"},
    };
    for (const auto& face : faces) {
        SCOPED_TRACE(face.afm);
        std::istringstream afm(testing::read_file(face.afm));
        ASSERT_FALSE(afm.str().empty()) << "fonts-urw-base35 is not installed";
        std::map<std::string, int> width_by_name;
        for (std::string line; std::getline(afm, line);) {
            std::istringstream fields(line);
            std::string c, code, semi1, wx, width, semi2, n, name;
            // An AFM metrics line reads "C code ; WX width ; N name ;". Only lines of that shape
            // fill the width table.
            if (fields >> c >> code >> semi1 >> wx >> width >> semi2 >> n >> name && c == "C" && wx == "WX")
                width_by_name[name] = std::stoi(width);
        }
        int compared = 0;
        // Each code point is mapped to its WinAnsi byte. Characters that fall back to '?' and
        // bytes marked "-" are skipped.
        for (char32_t ch = 0x20; ch < 0x2200; ++ch) {
            const std::uint8_t b = to_winansi_byte(ch);
            if (b < 0x20 || (b == '?' && ch != '?') || glyph_by_byte[b - 0x20] == "-") continue;
            // At size 1000 the measured width equals the AFM width in font units.
            ASSERT_EQ(measure_text(face.font, utf8(std::u32string(1, ch)), 1000),
                      width_by_name.at(glyph_by_byte[b - 0x20]))
                << std::hex << static_cast<unsigned>(ch);
            ++compared;
        }
        // The compared bytes are 95 ASCII bytes from 0x20 to 0x7E, 27 bytes from 0x80 to 0x9F and
        // 94 bytes from 0xA0 to 0xFF, where the "-" entries are left out.
        EXPECT_EQ(compared, 95 + 27 + 94);
    }
}

}  // namespace
}  // namespace brevane
