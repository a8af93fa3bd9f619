#pragma once
// The Compound File format as both the reader and the writer lay it out.
#include <cstdint>
#include <string_view>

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

// `a` / `b` rounded up: the sectors that `a` bytes fill. `b` must not be 0.
inline std::uint64_t ceil_divide(std::uint64_t a, std::uint64_t b) { return a / b + (a % b != 0); }

// Number of UTF-16 units of UTF-8 text (a character beyond U+FFFF counts 2).
std::uint64_t utf16_units(std::string_view text);

}  // namespace brevane::cfb_detail
