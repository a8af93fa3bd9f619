#pragma once
// Arabic shaping and right-to-left order for a content stream that draws characters
// left to right in the order written, with fonts that do no shaping of their own.
#include <string>
#include <string_view>

namespace brevane {

// True for the characters of the Hebrew, Arabic and related blocks and their
// presentation forms, except the Arabic-Indic and extended Arabic-Indic digits.
bool is_right_to_left_char(char32_t ch);

// The UTF-8 line in visual order, left to right, with Arabic letters in their
// presentation forms, lam-alef pairs ligated and brackets mirrored inside right-to-left
// stretches; a combining mark there comes just before its letter, where the embedded
// font draws it. A line without right-to-left characters comes back unchanged. Never
// fails; ill-formed UTF-8 becomes U+FFFD.
std::string shape_line(std::string_view text);
// shape_line of text already decoded into code points.
std::u32string shape_chars(const std::u32string& chars);

}  // namespace brevane
