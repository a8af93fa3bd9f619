#include "shape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <regex>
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

std::u32string utf32(std::string_view text) {
    std::u32string out;
    for (std::size_t pos = 0; pos < text.size();) out.push_back(next_code_point(text, pos));
    return out;
}

using testing::lines_of;

// The country names of a language in Debian's iso-codes, one a line, those with no digit.
std::optional<std::string> country_names(const std::string& language) {
    const auto catalogue =
        testing::tool_output({"msgunfmt", "/usr/share/locale/" + language + "/LC_MESSAGES/iso_3166-1.mo"});
    if (!catalogue) return std::nullopt;
    static const std::regex translation("^msgstr \"(.+)\"$");
    std::string names;
    for (const std::string& line : lines_of(*catalogue)) {
        std::smatch match;
        if (std::regex_match(line, match, translation) &&
            match[1].str().find_first_of("0123456789") == std::string::npos) {
            names += match[1].str() + "\n";
        }
    }
    return names;
}

// FriBidi's command line draws for terminals, which put a mark over the cell before it:
// it writes marks after their base. We write them before it in right-to-left text,
// where the embedded font draws them over the glyph that follows.
std::u32string marks_after_base(std::u32string text) {
    for (std::size_t i = 0; i < text.size();) {
        if (!is_mark(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && is_mark(text[end])) ++end;
        if (end == text.size()) break;
        std::rotate(text.begin() + static_cast<std::ptrdiff_t>(i), text.begin() + static_cast<std::ptrdiff_t>(end),
                    text.begin() + static_cast<std::ptrdiff_t>(end + 1));
        i = end + 1;
    }
    return text;
}

// Every form the letter table derives is the one Unicode's compatibility decompositions
// name for that letter (<isolated>, <final>, <initial>, <medial>), read by Python.
TEST(LookupArabicJoining, FormsMatchUnicodeDecompositions) {
    const auto listing =
        testing::tool_output({"/usr/bin/python3", "-c",
                              "import unicodedata as u\n"
                              "for c in range(0xFB50, 0xFF00):\n"
                              "  d = u.decomposition(chr(c)).split()\n"
                              "  if len(d) == 2 and d[0] in ('<isolated>','<final>','<initial>','<medial>'):\n"
                              "    print(d[1], d[0][1:-1], '%04X' % c)"});
    ASSERT_TRUE(listing.has_value());
    std::map<std::pair<char32_t, std::string>, char32_t> forms;  // (letter, form name) -> code
    for (const std::string& line : lines_of(*listing)) {
        std::istringstream fields(line);
        std::string letter, form, code;
        fields >> letter >> form >> code;
        forms.try_emplace({char32_t(std::stoul(letter, nullptr, 16)), form}, char32_t(std::stoul(code, nullptr, 16)));
    }
    auto form_of = [&forms](char32_t letter, const char* name) { return forms[{letter, name}]; };
    int letters = 0;
    for (char32_t ch = 0x0600; ch <= 0x06FF; ++ch) {
        const auto letter = lookup_arabic_joining(ch);
        if (!letter) continue;
        SCOPED_TRACE(static_cast<std::uint32_t>(ch));
        ++letters;
        EXPECT_EQ(form_of(ch, "isolated"), letter->isolated_form);
        if (letter->joining == JoiningType::U) continue;
        EXPECT_EQ(form_of(ch, "final"), letter->isolated_form + 1);
        if (letter->joining == JoiningType::R) {
            EXPECT_FALSE(forms.contains({ch, "initial"}) && ch != 0x0649)
                << "right-joining letter with an initial form";
            continue;
        }
        EXPECT_EQ(form_of(ch, "initial"), letter->isolated_form + 2);
        EXPECT_EQ(form_of(ch, "medial"), letter->isolated_form + 3);
    }
    EXPECT_EQ(letters, 42);
    EXPECT_FALSE(lookup_arabic_joining(0x0671).has_value());
    EXPECT_FALSE(lookup_arabic_joining(U'a').has_value());
}

// GNU FriBidi agrees with our reduced algorithm on ordinary words and names: the
// Arabic, Persian and Hebrew country names of Debian's iso-codes.
TEST(ShapeLine, AgreesWithFribidiOnCountryNames) {
    ASSERT_TRUE(testing::tools_installed({"fribidi", "msgunfmt"}));
    for (const std::string language : {"ar", "fa", "he"}) {
        SCOPED_TRACE(language);
        const auto names = country_names(language);
        ASSERT_TRUE(names.has_value());
        const auto visual = testing::tool_output({"fribidi", "--nopad", "--nobreak"}, {.input = *names});
        ASSERT_TRUE(visual.has_value());
        const auto logical_lines = lines_of(*names);
        const auto visual_lines = lines_of(*visual);
        ASSERT_EQ(logical_lines.size(), visual_lines.size());
        ASSERT_GT(logical_lines.size(), 200u);
        for (std::size_t i = 0; i < logical_lines.size(); ++i) {
            // FriBidi ligates no lam-alef across a mark (we do, by design).
            if (logical_lines[i].find("\u0644\u0651\u0627") != std::string::npos) continue;
            std::u32string expected = utf32(visual_lines[i]);
            std::erase(expected, U'\uFEFF');  // FriBidi pads each lam-alef ligature
            std::u32string ours = marks_after_base(utf32(shape_line(logical_lines[i])));
            std::replace(ours.begin(), ours.end(), U'\uFE80', U'\u0621');  // FriBidi keeps a lone hamza
            EXPECT_EQ(ours, expected) << logical_lines[i];
        }
    }
}

}  // namespace
}  // namespace brevane
