#pragma once
// Drawing one wrapped line of text.
#include <cstdint>
#include <string>
#include <string_view>

#include "pdfout.h"

namespace brevane {

// The content operators that draw one wrapped UTF-8 line at size `size` with its
// baseline starting at (x, y): special spaces become spaces, invisible characters are
// removed, right-to-left text is shaped and put in visual order, and each stretch of
// one font becomes one text run. Windows-1252 text is set in Helvetica face `font` (3
// or 4), other text in the embedded font that covers it, and what nothing covers as
// '?'. Records the embedded glyphs drawn in `document`. Never fails; an empty or
// invisible line gives no operators.
std::string emit_text_line(PdfDocument& document, std::uint8_t font, double size, double x, double y,
                           std::string_view text);

namespace pdfout_detail {

// emit_text_line's operators, appended to `content`.
void append_text_line(PdfDocument& document, std::string& content, std::uint8_t font, double size, double x, double y,
                      std::string_view text);

}  // namespace pdfout_detail
}  // namespace brevane
