#pragma once
// Parameters of structured header values.
#include <optional>
#include <string>
#include <string_view>

namespace brevane {

// The value of parameter `name` in a structured header value ("text/plain; charset=x"),
// names compared ignoring ASCII case. A plain "name=" wins at once; otherwise the last
// RFC 2231 "name*=charset'lang'text" is percent-decoded. Every ';' splits, also inside
// quotes; numbered continuations are ignored. nullopt when absent.
std::optional<std::string> find_header_parameter(std::string_view value, std::string_view name);

}  // namespace brevane
