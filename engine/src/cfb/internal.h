#pragma once
// Shared by the files of the cfb module only.
#include <cstdint>
#include <span>
#include <string_view>

#include "cfb.h"

namespace brevane::cfb_detail {

// Where the header fields lie ([MS-CFB] section 2.2); the header takes the first 512 bytes.
inline constexpr std::uint64_t kHeaderSize = 512;
inline constexpr std::uint64_t kHeaderSignature = 0;
inline constexpr std::uint64_t kHeaderMinorVersion = 24;
inline constexpr std::uint64_t kHeaderMajorVersion = 26;
inline constexpr std::uint64_t kHeaderByteOrder = 28;
inline constexpr std::uint64_t kHeaderSectorShift = 30;
inline constexpr std::uint64_t kHeaderMiniSectorShift = 32;
inline constexpr std::uint64_t kHeaderDirectorySectors = 40;
inline constexpr std::uint64_t kHeaderFatSectors = 44;
inline constexpr std::uint64_t kHeaderFirstDirectorySector = 48;
inline constexpr std::uint64_t kHeaderTransactionSignature = 52;
inline constexpr std::uint64_t kHeaderMiniStreamCutoff = 56;
inline constexpr std::uint64_t kHeaderFirstMiniFatSector = 60;
inline constexpr std::uint64_t kHeaderMiniFatSectors = 64;
inline constexpr std::uint64_t kHeaderFirstDifatSector = 68;
inline constexpr std::uint64_t kHeaderDifatSectors = 72;
inline constexpr std::uint64_t kHeaderDifat = 76;
inline constexpr std::uint64_t kHeaderDifatEntries = 109;

// Where the fields of a 128-byte directory entry lie ([MS-CFB] section 2.6.1).
inline constexpr std::uint64_t kDirEntrySize = 128;
inline constexpr std::uint64_t kEntryName = 0;
inline constexpr std::uint64_t kEntryNameSize = 64;
inline constexpr std::uint64_t kEntryNameLength = 64;
inline constexpr std::uint64_t kEntryObjectType = 66;
inline constexpr std::uint64_t kEntryLeftSibling = 68;
inline constexpr std::uint64_t kEntryRightSibling = 72;
inline constexpr std::uint64_t kEntryChild = 76;
inline constexpr std::uint64_t kEntryStartSector = 116;
inline constexpr std::uint64_t kEntryStreamSize = 120;

// The lookup table of path resolution, built once by open_cfb.
CfbChildIndex build_child_index(std::span<const CfbDirEntry> entries);

inline std::uint64_t ceil_divide(std::uint64_t a, std::uint64_t b) { return a / b + (a % b != 0); }

// The storage that `path` names (empty: the root), each name the first storage child in
// traversal order whose name matches without ASCII case; nullopt when one does not resolve.
std::optional<std::uint32_t> resolve_storage(const CfbReader& reader, std::span<const std::string> path);

// Number of UTF-16 units of UTF-8 text (a character beyond U+FFFF counts 2).
std::uint64_t utf16_units(std::string_view text);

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

}  // namespace brevane::cfb_detail
