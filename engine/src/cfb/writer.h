#pragma once
// Writing a Compound File.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brevane {

// One stream to write: the names of the storages that hold it, outermost first, then its
// own name.
struct CfbStreamItem {
    std::vector<std::string> path;
    std::vector<std::uint8_t> data;
};

// The streams to write, in the order they were added.
struct CfbBuilder {
    std::vector<CfbStreamItem> items;
};

// Returns the builder with a copy of the stream appended. An empty path is a programming
// error: it throws std::invalid_argument("stream path must not be empty").
CfbBuilder add_cfb_stream(CfbBuilder builder, std::span<const std::string> path, std::span<const std::uint8_t> data);

// A complete version-3 Compound File with 512-byte sectors, fully determined by the items
// and their order. A path's storages are created on first use (names compared byte for
// byte); every storage's children form a red-black tree in the format's name order. Fails
// when the layout needs more than the 109 FAT sectors the header can list.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> build_cfb(CfbBuilder builder);

namespace cfb_detail {

inline constexpr std::uint64_t kWriterSectorSize = 512;
inline constexpr std::uint64_t kWriterMiniSectorSize = 64;
inline constexpr std::uint64_t kWriterMiniCutoff = 4096;

// The sectors the writer lays out before its FAT for streams of these lengths and a
// directory of `directory_entries` (the root, storages and streams): large streams, the
// mini stream, the mini FAT and the directory.
std::uint64_t writer_sectors_before_fat(std::span<const std::uint64_t> stream_lengths, std::uint64_t directory_entries);

// The writer has no DIFAT sectors: the header's 109 FAT sectors cover 13,952 sectors,
// 109 of them the FAT's own.
inline constexpr std::uint64_t kWriterMaxSectorsBeforeFat = 13'843;
inline constexpr std::string_view kWriterTooLarge =
    "CFB layout needs more than 109 FAT sectors (DIFAT output is not implemented)";

}  // namespace cfb_detail
}  // namespace brevane
