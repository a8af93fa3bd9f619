#pragma once
// The build-time side of the embedded assets: the checks on the page and the texts that
// the script hashes are taken over. Used by the generator that writes the asset table.
#include <expected>
#include <string>
#include <string_view>

namespace brevane {

// `text` with every CR LF pair turned into LF; a lone CR stays.
std::string crlf_to_lf(std::string_view text);

// `text` as a browser's HTML parser sees it: CR LF and lone CR become LF.
std::string normalize_newlines(std::string_view text);

// The text of the page's one inline module script, as the browser hashes it (after
// newline normalisation). An error text when the page holds not exactly one inline
// script, when that script is not a module, when a style element lacks the nonce
// placeholder as its nonce attribute, or when the placeholder stands anywhere else (in
// the script above all: replacing it there would change the hashed text).
[[nodiscard]] std::expected<std::string, std::string> inline_module_script(std::string_view page);

}  // namespace brevane
