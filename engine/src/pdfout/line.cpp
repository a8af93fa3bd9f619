#include "pdfout.h"

#include <algorithm>

#include "shape.h"
#include "utf8.h"

namespace brevane {
namespace {

constexpr char32_t kZeroWidthNonJoiner = 0x200C;
constexpr char32_t kZeroWidthJoiner = 0x200D;

bool is_joiner(char32_t ch) { return ch == kZeroWidthNonJoiner || ch == kZeroWidthJoiner; }

// The line with special spaces made plain and invisible characters removed, the
// joiners still in place; `right_to_left` tells whether it holds right-to-left text.
std::string normalise_line(std::string_view text, bool& right_to_left) {
    std::string out;
    out.reserve(text.size());
    right_to_left = false;
    for (std::size_t pos = 0; pos < text.size();) {
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            out.push_back(text[pos++]);
            continue;
        }
        const char32_t ch = next_code_point(text, pos);
        right_to_left = right_to_left || is_right_to_left_char(ch);
        if (is_special_space(ch)) out.push_back(' ');
        // The joiners are invisible too, but leave only after shaping, which needs them
        // to keep letters apart or together.
        else if (!is_invisible_char(ch) || is_joiner(ch)) append_utf8(out, ch);
    }
    return out;
}

struct RunKind {
    bool embedded = false;
    std::uint8_t font_index = 0;
    bool operator==(const RunKind&) const = default;
};

}  // namespace

bool is_renderable_char(char32_t ch) {
    if (ch < 0x80) return true;  // every ASCII code is its own WinAnsi byte
    if (ch == U'?' || is_special_space(ch) || is_invisible_char(ch)) return true;
    if (to_winansi_byte(ch) != '?') return true;
    return find_glyph(ch).has_value();
}

std::string emit_text_line(PdfDocument& document, std::uint8_t font, double size, double x, double y,
                           std::string_view text) {
    // Plain ASCII has nothing to normalise or shape, and is drawn as it stands.
    std::string normalised;
    std::string_view line = text;
    if (!std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        bool right_to_left = false;
        normalised = normalise_line(text, right_to_left);
        if (right_to_left) normalised = shape_line(normalised);
        line = normalised;
    }
    std::string operators;
    std::string run;
    RunKind run_kind;
    for (std::size_t pos = 0; pos < line.size();) {
        if (static_cast<unsigned char>(line[pos]) < 0x80) {  // always Helvetica and drawable: taken a stretch at a time
            if (!run.empty() && run_kind != RunKind{}) {
                write_text_run(document, operators, run, font, size, x, y, run_kind.embedded, run_kind.font_index);
            }
            const std::size_t start = pos;
            while (pos < line.size() && static_cast<unsigned char>(line[pos]) < 0x80) ++pos;
            run.append(line, start, pos - start);
            run_kind = RunKind{};
            continue;
        }
        char32_t ch = next_code_point(line, pos);
        if (is_joiner(ch)) continue;
        const auto glyph = find_glyph(ch);
        const RunKind kind = glyph ? RunKind{true, glyph->font_index} : RunKind{};
        if (!glyph && !is_renderable_char(ch)) ch = U'?';
        if (!run.empty() && kind != run_kind) {
            write_text_run(document, operators, run, font, size, x, y, run_kind.embedded, run_kind.font_index);
        }
        append_utf8(run, ch);
        run_kind = kind;
    }
    write_text_run(document, operators, run, font, size, x, y, run_kind.embedded, run_kind.font_index);
    return operators;
}

}  // namespace brevane
