/*
 * Turns a line into drawing order in two stages. shape_arabic replaces Arabic letters with
 * presentation forms chosen from their logical neighbours, using joining types from joining_type,
 * the kLetters rows read by lookup_arabic_joining, and kTransparent. reorder then resolves reduced
 * bidirectional levels, mirrors brackets and reverses runs into visual order. Shaping must run
 * first because joining depends on logical order. shape_line does the UTF-8 decoding and encoding
 * around both stages, and skips them for lines without right-to-left characters.
 */
#include "shape.h"

#include <algorithm>
#include <iterator>
#include <span>
#include <utility>
#include <vector>

#include "joining.h"
#include "unicode.h"
#include "utf8.h"

namespace brevane {
namespace {

// Consecutive letters whose isolated forms follow each other at the step their class
// needs: one form for U, isolated and final for R, all four for D.
struct LetterRow {
    char32_t first, last;
    JoiningType joining;
    char32_t first_isolated_form;
};

// Rows must stay in ascending order, because lookup_arabic_joining bounds its scan by the first
// and last rows. Example: 0x062C lies in the D row starting at 0x062A, so its isolated form is
// 0xFE95 + 2 * 4 = 0xFE9D.
constexpr LetterRow kLetters[] = {
    {0x0621, 0x0621, JoiningType::U, 0xFE80}, {0x0622, 0x0625, JoiningType::R, 0xFE81},
    {0x0626, 0x0626, JoiningType::D, 0xFE89}, {0x0627, 0x0627, JoiningType::R, 0xFE8D},
    {0x0628, 0x0628, JoiningType::D, 0xFE8F}, {0x0629, 0x0629, JoiningType::R, 0xFE93},
    {0x062A, 0x062E, JoiningType::D, 0xFE95}, {0x062F, 0x0632, JoiningType::R, 0xFEA9},
    {0x0633, 0x063A, JoiningType::D, 0xFEB1}, {0x0641, 0x0647, JoiningType::D, 0xFED1},
    {0x0648, 0x0649, JoiningType::R, 0xFEED}, {0x064A, 0x064A, JoiningType::D, 0xFEF1},
    {0x067E, 0x067E, JoiningType::D, 0xFB56}, {0x0686, 0x0686, JoiningType::D, 0xFB7A},
    {0x0698, 0x0698, JoiningType::R, 0xFB8A}, {0x06A9, 0x06A9, JoiningType::D, 0xFB8E},
    {0x06AF, 0x06AF, JoiningType::D, 0xFB92}, {0x06CC, 0x06CC, JoiningType::D, 0xFBFC},
};

struct CodeRange {
    char32_t first, last;
};

// Sorted and disjoint, as in_ranges requires. These characters are skipped when finding a letter's
// neighbours.
constexpr CodeRange kTransparent[] = {
    {0x0300, 0x036F}, {0x0591, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2}, {0x05C4, 0x05C5}, {0x05C7, 0x05C7},
    {0x0610, 0x061A}, {0x064B, 0x065F}, {0x0670, 0x0670}, {0x06D6, 0x06DC}, {0x06DF, 0x06E4}, {0x06E7, 0x06E8},
    {0x06EA, 0x06ED}, {0x200B, 0x200B}, {0x20D0, 0x20FF}, {0xFE20, 0xFE2F},
};

constexpr char32_t kLam = 0x0644;
constexpr char32_t kZeroWidthJoiner = 0x200D;
constexpr char32_t kTatweel = 0x0640;

// The lam-alef ligature's isolated form for the alef that follows a lam; final is +1.
std::optional<char32_t> lam_alef_ligature(char32_t alef) {
    switch (alef) {
    case 0x0622:
        return 0xFEF5;
    case 0x0623:
        return 0xFEF7;
    case 0x0625:
        return 0xFEF9;
    case 0x0627:
        return 0xFEFB;
    default:
        return std::nullopt;
    }
}

// `ranges` sorted and disjoint.
bool in_ranges(std::span<const CodeRange> ranges, char32_t ch) {
    // upper_bound finds the first range starting after ch, so only the range before it can hold
    // ch. Example: for 0x05C3 that range is {0x05C1, 0x05C2}, which ends below it, so the result
    // is false.
    const auto after =
        std::upper_bound(ranges.begin(), ranges.end(), ch, [](char32_t c, const CodeRange& r) { return c < r.first; });
    return after != ranges.begin() && ch <= std::prev(after)->last;
}

JoiningType joining_type(char32_t ch) {
    if (ch < 0x0300 || ch > 0xFE2F) return JoiningType::U;  // below or above every range here
    // Transparent ranges are tested before the letter lookup, so a mark is never treated as a
    // letter.
    if (in_ranges(kTransparent, ch)) return JoiningType::T;
    // Tatweel and the zero-width joiner join on both sides, but lookup_arabic_joining finds
    // neither, so they are copied unshaped.
    if (ch == kTatweel || ch == kZeroWidthJoiner) return JoiningType::C;
    if (const auto letter = lookup_arabic_joining(ch)) return letter->joining;
    return JoiningType::U;
}

enum Direction : std::uint8_t { kLeftToRight = 0, kRightToLeft = 1, kNumber = 2, kNeutral = 3 };

bool is_digit(char32_t ch) {
    return (ch >= U'0' && ch <= U'9') || (ch >= 0x0660 && ch <= 0x0669) || (ch >= 0x06F0 && ch <= 0x06F9);
}

Direction direction_class(char32_t ch) {
    // Digits are tested before right-to-left, so Arabic-Indic digits are numbers rather than
    // strong right-to-left characters.
    if (is_digit(ch)) return kNumber;
    if (is_right_to_left_char(ch)) return kRightToLeft;
    if ((ch >= U'A' && ch <= U'Z') || (ch >= U'a' && ch <= U'z')) return kLeftToRight;
    // is_alphabetic is consulted only from U+00AA, after the ASCII letters above.
    if (ch >= 0xAA && is_alphabetic(ch)) return kLeftToRight;
    return kNeutral;
}

char32_t mirrored(char32_t ch) {
    constexpr std::pair<char32_t, char32_t> kPairs[] = {
        {U'(', U')'}, {U'[', U']'}, {U'{', U'}'}, {U'<', U'>'}, {0x00AB, 0x00BB}, {0x2039, 0x203A},
    };
    // Each pair maps both ways: '(' becomes ')' and ')' becomes '('. Any other character is
    // returned unchanged.
    for (const auto& [open, close] : kPairs) {
        if (ch == open) return close;
        if (ch == close) return open;
    }
    return ch;
}

constexpr std::size_t kNone = static_cast<std::size_t>(-1);  // no such character

// Presentation forms and lam-alef ligatures, decided on the input's joining types.
std::u32string shape_arabic(const std::u32string& in) {
    std::vector<JoiningType> types(in.size());
    std::transform(in.begin(), in.end(), types.begin(), joining_type);
    // The next solid character of every position, found in one backward pass so that
    // a long run of marks costs no rescans.
    std::vector<std::size_t> next(in.size() + 1, kNone);
    // next[n] stays kNone, so a letter at the end, or followed only by marks, has no following
    // character.
    for (std::size_t i = in.size(); i-- > 0;) next[i] = types[i] != JoiningType::T ? i : next[i + 1];

    std::u32string out;
    out.reserve(in.size());
    std::size_t previous = kNone;  // last solid input character before i
    for (std::size_t i = 0; i < in.size(); ++i) {
        const auto letter = lookup_arabic_joining(in[i]);
        if (!letter) {
            out.push_back(in[i]);
            // Marks leave previous untouched, so a letter still joins across them. A space or any
            // other U character sets previous and breaks the join.
            if (types[i] != JoiningType::T) previous = i;
            continue;
        }
        // An R letter never joins forward, so only a D or C before this letter counts.
        const bool joins_previous =
            previous != kNone && (types[previous] == JoiningType::D || types[previous] == JoiningType::C);
        const std::size_t following = next[i + 1];
        // A lam whose next solid character is an alef becomes one ligature. The marks between them
        // are kept after it, and i jumps to the alef so the alef is not emitted again. previous
        // becomes the alef, an R letter, so the following letter does not join it.
        if (in[i] == kLam && following != kNone) {
            if (const auto ligature = lam_alef_ligature(in[following])) {
                // Example: beh, lam, alef gives 0xFEFB + 1 = 0xFEFC, the final ligature.
                out.push_back(*ligature + (joins_previous ? 1 : 0));
                out.append(in, i + 1, following - i - 1);
                previous = following;
                i = following;
                continue;
            }
        }
        char32_t offset = 0;
        if (letter->joining == JoiningType::R) {
            offset = joins_previous ? 1 : 0;
        } else if (letter->joining == JoiningType::D) {
            const bool joins_next =
                following != kNone && (types[following] == JoiningType::R || types[following] == JoiningType::D ||
                                       types[following] == JoiningType::C);
            // Offsets are 3 for medial, 2 for initial, 1 for final and 0 for isolated. Example:
            // beh between two D letters gives 0xFE8F + 3 = 0xFE92.
            offset = joins_previous && joins_next ? 3 : joins_next ? 2 : joins_previous ? 1 : 0;
        }
        out.push_back(letter->isolated_form + offset);
        previous = i;
    }
    return out;
}

// The reduced bidirectional classes and levels of one paragraph (W1, W7, N1, N2, I1/I2).
std::vector<std::uint8_t> resolve_levels(const std::u32string& text, const std::vector<JoiningType>& types) {
    const std::size_t n = text.size();
    std::vector<Direction> classes(n);
    std::transform(text.begin(), text.end(), classes.begin(), direction_class);

    // The first strong character sets the paragraph direction. With none, it is left to right.
    Direction paragraph = kLeftToRight;
    for (const Direction d : classes) {
        if (d == kLeftToRight || d == kRightToLeft) {
            paragraph = d;
            break;
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        // A mark takes the class of the character before it, already resolved, so a run of marks
        // follows its base.
        if (types[i] == JoiningType::T) classes[i] = i == 0 ? paragraph : classes[i - 1];
    }
    Direction last_strong = paragraph;
    for (Direction& d : classes) {
        // A number after a left-to-right strong character becomes left to right. After
        // right-to-left text it stays a number.
        if (d == kLeftToRight || d == kRightToLeft)
            last_strong = d;
        else if (d == kNumber && last_strong == kLeftToRight)
            d = kLeftToRight;
    }
    // For neutrals, numbers count as right to left.
    auto as_strong = [](Direction d) { return d == kNumber ? kRightToLeft : d; };
    for (std::size_t i = 0; i < n;) {
        if (classes[i] != kNeutral) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < n && classes[end] == kNeutral) ++end;
        const Direction before = i == 0 ? paragraph : as_strong(classes[i - 1]);
        const Direction after = end == n ? paragraph : as_strong(classes[end]);
        // A neutral run takes the direction of its sides when they agree, otherwise the
        // paragraph's. Example: in a left-to-right paragraph, a space between two Arabic words
        // becomes right to left, so both words reverse as one run.
        std::fill(classes.begin() + static_cast<std::ptrdiff_t>(i), classes.begin() + static_cast<std::ptrdiff_t>(end),
                  before == after ? before : paragraph);
        i = end;
    }
    std::vector<std::uint8_t> levels(n);
    for (std::size_t i = 0; i < n; ++i) {
        switch (classes[i]) {
        case kRightToLeft:
            levels[i] = 1;
            break;
        case kNumber:
            levels[i] = 2;
            break;
        default:
            // No neutrals remain here, so this case is left to right: level 0, or 2 in a
            // right-to-left paragraph so that it reads forwards inside the reversed run.
            levels[i] = paragraph == kLeftToRight ? 0 : 2;
            break;
        }
    }
    return levels;
}

// Mirrors brackets at odd levels and reverses runs of characters level by level (L2,
// L4). A mark is reversed with its base, so in right-to-left text it comes before it:
// the embedded font's Hebrew and Arabic marks have no advance and sit over the glyph
// drawn after them.
std::u32string reorder(std::u32string text) {
    std::vector<JoiningType> types(text.size());
    std::transform(text.begin(), text.end(), types.begin(), joining_type);
    // The types come from the shaped text. Presentation forms lie above 0xFE2F and count as U, and
    // only the T marks matter to resolve_levels.
    const std::vector<std::uint8_t> levels = resolve_levels(text, types);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (levels[i] % 2 == 1) text[i] = mirrored(text[i]);
    }
    const std::uint8_t highest = levels.empty() ? 0 : *std::max_element(levels.begin(), levels.end());
    // Every maximal run at or above each level is reversed, from the highest level down to 1. Text
    // at level 2 is therefore reversed twice and keeps its logical order inside a reversed
    // right-to-left stretch. The loop ends when level wraps from 1 to 0.
    for (std::uint8_t level = highest; level >= 1; --level) {
        for (std::size_t i = 0; i < text.size();) {
            if (levels[i] < level) {
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < text.size() && levels[end] >= level) ++end;
            std::reverse(text.begin() + static_cast<std::ptrdiff_t>(i),
                         text.begin() + static_cast<std::ptrdiff_t>(end));
            i = end;
        }
    }
    return text;
}

}  // namespace

std::optional<ArabicLetter> lookup_arabic_joining(char32_t ch) {
    // Characters outside the table's span are rejected without scanning.
    if (ch < std::begin(kLetters)->first || ch > std::prev(std::end(kLetters))->last) return std::nullopt;
    for (const LetterRow& row : kLetters) {
        if (ch < row.first || ch > row.last) continue;
        // The step is 4 forms for D, 2 for R and 1 for U. Example: 0x0649 gives 0xFEED + 1 * 2 =
        // 0xFEEF.
        const char32_t step = row.joining == JoiningType::D ? 4 : row.joining == JoiningType::R ? 2 : 1;
        return ArabicLetter{row.joining, row.first_isolated_form + (ch - row.first) * step};
    }
    return std::nullopt;
}

bool is_right_to_left_char(char32_t ch) {
    if (is_digit(ch)) return false;
    // The digit test above keeps Arabic-Indic digits out of these ranges.
    return (ch >= 0x0590 && ch <= 0x08FF) || (ch >= 0xFB1D && ch <= 0xFB4F) || (ch >= 0xFB50 && ch <= 0xFDFF) ||
           (ch >= 0xFE70 && ch <= 0xFEFF);
}

std::u32string shape_chars(const std::u32string& chars) { return reorder(shape_arabic(chars)); }

std::string shape_line(std::string_view text) {
    std::u32string chars;
    // A line has at most as many code points as bytes.
    chars.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) chars.push_back(next_code_point(text, pos));
    // Without right-to-left characters the original bytes are returned, so no decoding or
    // re-encoding takes place.
    if (std::none_of(chars.begin(), chars.end(), is_right_to_left_char)) return std::string(text);

    std::string out;
    out.reserve(text.size());
    for (const char32_t ch : shape_chars(chars)) append_utf8(out, ch);
    return out;
}

}  // namespace brevane
