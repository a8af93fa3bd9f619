/*
 * Test helpers that resolve paths against the source tree named by BREVANE_SOURCE_DIR, read files
 * as raw bytes, view bytes as text, and list the web assets in the order of the embedded table.
 * web_file joins the first two, so the tests compare embedded data with the files on disk.
 */
#pragma once
// Helpers shared by the context's tests.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace brevane::testing {

inline std::string source_path(std::string_view relative) {
    return std::string(BREVANE_SOURCE_DIR) + "/" + std::string(relative);
}

// Binary mode keeps CR LF intact. A file that cannot be opened gives an empty vector, which
// callers treat as a missing file.
inline std::vector<std::uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline std::string as_text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The web assets in the order of the embedded table.
inline constexpr std::string_view kSlotOrder[] = {
    "/vendor/core.js", "/vendor/dialog.js", "/vendor/external/tslib/tslib.es6.js", "/index.html", "/vendor/opener.js"};

// Asset paths begin with a slash, so "/index.html" resolves to "<source>/web/index.html".
inline std::vector<std::uint8_t> web_file(std::string_view path) {
    return read_bytes(source_path("web") + std::string(path));
}

}  // namespace brevane::testing
