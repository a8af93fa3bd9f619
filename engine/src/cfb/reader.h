#pragma once
// The reader below path lookups: sector chains, entry streams and the lookup table.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cfb.h"

namespace brevane {

// The entry's stream, from the mini stream or from regular sectors: at most its declared
// size, shortened to what its chain holds; parts past the end of the data read as zeros.
std::vector<std::uint8_t> read_entry_stream(const CfbReader& reader, const CfbDirEntry& entry);

// The length read_entry_stream would return, computed without copying.
std::uint64_t entry_stream_length(const CfbReader& reader, const CfbDirEntry& entry);

// The sectors (or mini sectors) of the chain from `start`, each at most once: a loop ends
// before the repeat, and a sector outside the table ends the chain as its last element.
std::vector<std::uint32_t> follow_sector_chain(std::span<const std::uint32_t> table, std::uint32_t start);

// A stream of `size` bytes read from regular sectors from `start`, cut to its chain.
std::vector<std::uint8_t> read_sector_stream(const CfbReader& reader, std::uint32_t start, std::uint64_t size);

namespace cfb_detail {

// The lookup table of path resolution, built once by open_cfb.
CfbChildIndex build_child_index(std::span<const CfbDirEntry> entries);

// The storage that `path` names (empty: the root), each name the first storage child in
// traversal order whose name matches without ASCII case; nullopt when one does not resolve.
std::optional<std::uint32_t> resolve_storage(const CfbReader& reader, std::span<const std::string> path);

}  // namespace cfb_detail
}  // namespace brevane
