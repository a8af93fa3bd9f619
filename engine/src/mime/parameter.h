#pragma once
// Structured header values: the media type of a Content-Type, the transfer encoding, and
// parameters.
#include <optional>
#include <string>
#include <string_view>

namespace brevane {

// The leading "type/subtype" of a Content-Type value, lower-cased, each a token (RFC 2045
// section 5.1) with blanks and comments (nested ones too) skipped around them; what
// follows before the ';' does not count. Empty when there is no such pair, or when a
// second '/' follows the subtype ("a/b/c"). Never fails.
std::string leading_media_type(std::string_view value);

// The encoding a Content-Transfer-Encoding value names, lower-cased: its leading token
// (RFC 2045 section 6.1), White_Space around the value and blanks and comments (nested
// ones too) before the token skipped; what follows it does not count, so a comment after
// it does not hide it. Empty when there is no token. Never fails.
std::string leading_transfer_encoding(std::string_view value);

// The value of parameter `name` in a structured header value ("text/plain; charset=x"),
// names compared ignoring ASCII case. A plain "name=" wins at once; otherwise the last
// RFC 2231 "name*=charset'lang'text" is percent-decoded. Every ';' splits, also inside
// quotes; numbered continuations are ignored. nullopt when absent.
std::optional<std::string> find_header_parameter(std::string_view value, std::string_view name);

}  // namespace brevane
