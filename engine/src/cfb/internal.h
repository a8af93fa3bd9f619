#pragma once
// Shared by the files of the cfb module only.
#include <cstdint>
#include <span>
#include <string_view>

#include "cfb.h"

namespace brevane::cfb_detail {

// The lookup table of path resolution, built once by open_cfb.
CfbChildIndex build_child_index(std::span<const CfbDirEntry> entries);

inline std::uint64_t ceil_divide(std::uint64_t a, std::uint64_t b) { return a / b + (a % b != 0); }

// The storage that `path` names (empty: the root), each name the first storage child in
// traversal order whose name matches without ASCII case; nullopt when one does not resolve.
std::optional<std::uint32_t> resolve_storage(const CfbReader& reader, std::span<const std::string> path);

// Number of UTF-16 units of UTF-8 text (a character beyond U+FFFF counts 2).
std::uint64_t utf16_units(std::string_view text);

// The writer has no DIFAT sectors: the header's 109 FAT sectors cover 13,952 sectors,
// 109 of them the FAT's own.
inline constexpr std::uint64_t kWriterMaxSectorsBeforeFat = 13'843;
inline constexpr std::string_view kWriterTooLarge =
    "CFB layout needs more than 109 FAT sectors (DIFAT output is not implemented)";

}  // namespace brevane::cfb_detail
