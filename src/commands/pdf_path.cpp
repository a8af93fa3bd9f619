// The combined PDF's path: ".pdf" appended unless the file name already ends in it.
#include "tasks.h"

#include "ascii.h"

namespace brevane {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

std::size_t skip_component(std::string_view path, std::size_t at) {
    while (at < path.size() && !is_separator(path[at])) ++at;
    return at;
}

// The length of a Windows path prefix: a drive ("C:"), a network share ("\\server\share"),
// a device ("\\.\name") or a verbatim form ("\\?\C:", "\\?\UNC\server\share", "\\?\name").
std::size_t prefix_length(std::string_view path) {
    if (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':') return 2;
    if (path.size() < 2 || !is_separator(path[0]) || !is_separator(path[1])) return 0;
    std::size_t at = 2;
    if (path.size() >= 4 && (path[2] == '?' || path[2] == '.') && is_separator(path[3])) {
        at = 4;
        if (path[2] == '?') {
            const std::string_view rest = path.substr(4);
            if (rest.size() >= 2 && is_ascii_letter(rest[0]) && rest[1] == ':') return 6;
            if (rest.size() >= 4 && rest.substr(0, 3) == "UNC" && is_separator(rest[3])) {
                at = skip_component(path, 8);                                 // the server
                return at < path.size() ? skip_component(path, at + 1) : at;  // the share
            }
        }
        return skip_component(path, at);
    }
    at = skip_component(path, at);                                // the server
    return at < path.size() ? skip_component(path, at + 1) : at;  // the share
}

// The last component that names something, or empty when there is none or it is "..".
std::string_view file_name(std::string_view path) {
    std::string_view last;
    std::size_t at = prefix_length(path);
    while (at < path.size()) {
        if (is_separator(path[at])) {
            ++at;
            continue;
        }
        const std::size_t end = skip_component(path, at);
        const std::string_view component = path.substr(at, end - at);
        if (component != ".") last = component;
        at = end;
    }
    return last == ".." ? std::string_view{} : last;
}

}  // namespace

std::string ensure_pdf_extension(std::string_view path) {
    if (ends_with_ignoring_ascii_case(file_name(path), ".pdf")) return std::string(path);
    return std::string(path) + ".pdf";
}

}  // namespace brevane
