/*
 * Answers character-property questions by binary search over generated tables: sorted,
 * non-overlapping code point ranges and an upper-case table sorted by code point. to_upper decodes
 * UTF-8 one code point at a time, maps each one and re-encodes the result.
 */
#include "unicode.h"

#include <algorithm>
#include <span>

#include "character_data.h"
#include "unicode_tables.h"
#include "utf8.h"

namespace brevane {
namespace {

namespace t = unicode_tables;

bool in_ranges(std::span<const t::CodePointRange> ranges, char32_t cp) {
    // upper_bound finds the first range starting after cp, so the range before it is the only
    // candidate. Example: ranges 41..5A and 61..7A with cp 60 pick 41..5A, and 60 > 5A gives
    // false.
    auto it = std::upper_bound(ranges.begin(), ranges.end(), cp,
                               [](char32_t c, const t::CodePointRange& r) { return c < r.first; });
    return it != ranges.begin() && cp <= std::prev(it)->last;
}

}  // namespace

GeneralCategory general_category(char32_t cp) {
    const std::span<const t::CategoryRange> ranges(t::kCategories, t::kCategoriesCount);
    auto it = std::upper_bound(ranges.begin(), ranges.end(), cp,
                               [](char32_t c, const t::CategoryRange& r) { return c < r.first; });
    if (it == ranges.begin() || cp > std::prev(it)->last) return GeneralCategory::Cn;
    return static_cast<GeneralCategory>(std::prev(it)->category);
}

bool is_alphabetic(char32_t cp) { return in_ranges({t::kAlphabetic, t::kAlphabeticCount}, cp); }

bool is_mark(char32_t cp) {
    const auto c = general_category(cp);
    // Relies on Mn, Mc and Me being adjacent in GeneralCategory; is_numeric relies on Nd, Nl and
    // No likewise.
    return c >= GeneralCategory::Mn && c <= GeneralCategory::Me;
}
bool is_numeric(char32_t cp) {
    const auto c = general_category(cp);
    return c >= GeneralCategory::Nd && c <= GeneralCategory::No;
}

void append_upper(std::u32string& out, char32_t cp) {
    const std::span<const t::UpperMapping> table(t::kUpper, t::kUpperCount);
    auto it = std::lower_bound(table.begin(), table.end(), cp,
                               [](const t::UpperMapping& m, char32_t c) { return m.code_point < c; });
    if (it == table.end() || it->code_point != cp) {
        out.push_back(cp);
        return;
    }
    // Zeros fill unused places, so a one-code-point mapping appends one value.
    for (char32_t u : it->upper)
        if (u != 0) out.push_back(u);
}

std::string to_upper(std::string_view text) {
    std::string out;
    // Only a starting size: a mapping to several code points makes the output longer than the
    // input.
    out.reserve(text.size());
    std::u32string upper;
    for (std::size_t pos = 0; pos < text.size();) {
        upper.clear();
        append_upper(upper, next_code_point(text, pos));
        for (char32_t u : upper) append_utf8(out, u);
    }
    return out;
}

}  // namespace brevane
