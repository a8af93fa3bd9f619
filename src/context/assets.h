#pragma once
// The embedded web assets: the table that the build generates from web/ (Brotli streams
// and the pages' script hashes) and the look-ups over it; the window icon that the build
// compiles in beside them.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace brevane {

// The token that the page's style element carries as its nonce attribute; `serve`
// replaces it with the response's nonce. The build refuses a page without it.
inline constexpr std::string_view kStyleNoncePlaceholder = "__BREVANE_STYLE_NONCE__";

enum class HashKind { Script, Style };

struct PolicyHash {
    HashKind kind = HashKind::Script;
    std::string_view expression;  // "'sha256-<44 base64 characters>'"
};

struct AssetEntry {
    std::string_view path;               // begins with "/"
    std::span<const std::uint8_t> data;  // the complete Brotli stream
};

struct PageHashes {
    std::string_view path;
    std::span<const PolicyHash> hashes;
};

// Views of tables in the program image; copying it copies three views.
struct AssetStore {
    std::span<const AssetEntry> entries;        // slot order
    std::span<const PolicyHash> shared_hashes;  // the script modules', every page gets them
    std::span<const PageHashes> page_hashes;
};

// Straight RGBA, 8 bits a channel, rows top to bottom; a view of constant data.
struct IconImage {
    std::span<const std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The 16x16 window icon compiled in from icons/window-icon.rgba (1,024 bytes). Never fails.
IconImage default_window_icon();

// The decoded content of the entry whose path equals `path` byte for byte; decoded
// afresh on every call. Nothing for an unknown path and for a stream that does not
// decode completely: never partial content.
std::optional<std::vector<std::uint8_t>> get_asset(const AssetStore& store, std::string_view path);

// Every entry once, in slot order, with its stored (compressed) bytes.
std::span<const AssetEntry> list_assets(const AssetStore& store);

// The shared hashes in stored order, then those stored for exactly `page_path`.
std::vector<PolicyHash> page_script_hashes(const AssetStore& store, std::string_view page_path);

}  // namespace brevane
