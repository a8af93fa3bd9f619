#pragma once
// Unicode's White_Space property (15.0) and trimming by it.
#include <string_view>

namespace brevane {

// Whether `cp` has the White_Space property; false for any value that is no code point.
bool is_white_space(char32_t cp);

// Removes White_Space characters from both ends of UTF-8 text. Never fails: an ill-formed
// sequence is not white space and stays.
std::string_view trim_white_space(std::string_view text);

}  // namespace brevane
