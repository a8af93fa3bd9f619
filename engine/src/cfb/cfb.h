#pragma once
// Compound File Binary containers ([MS-CFB]): a lenient reader over borrowed bytes, and
// the copy of an attached Outlook message into a file of its own. Sector chains, the
// writer and the format's field offsets have their own headers beside the sources.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace brevane {

// The eight bytes every Compound File starts with.
inline constexpr std::array<std::uint8_t, 8> kCfbSignature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

inline constexpr std::uint32_t kCfbMaxRegularSector = 0xFFFFFFF9;  // above: no sector
inline constexpr std::uint32_t kCfbEndOfChain = 0xFFFFFFFE;
inline constexpr std::uint32_t kCfbFreeSector = 0xFFFFFFFF;
inline constexpr std::uint32_t kCfbNoStream = 0xFFFFFFFF;

inline constexpr std::uint8_t kCfbStorage = 1;
inline constexpr std::uint8_t kCfbStream = 2;
inline constexpr std::uint8_t kCfbRootStorage = 5;

// ---------------------------------------------------------------------------------------
// Reader

// One decoded directory entry; fields past the end of the file hold their defaults.
struct CfbDirEntry {
    std::string name;  // UTF-8, at most 31 UTF-16 units; may hold U+0000
    std::uint64_t size = 0;
    std::uint32_t start_sector = kCfbEndOfChain;
    std::uint32_t left = kCfbNoStream;
    std::uint32_t right = kCfbNoStream;
    std::uint32_t child = kCfbNoStream;
    std::uint8_t object_type = 0;  // 1 storage, 2 stream, 5 root; anything else matches no lookup
};

// Path lookups answered from a table built once when the container is opened, so that
// reading every stream of a large directory stays linear.
struct CfbChildIndex {
    // key: child start (4 bytes), wanted object type (1 byte), ASCII-folded name;
    // value: the first match in traversal order
    std::unordered_map<std::string, std::uint32_t> first_match;
    std::vector<bool> is_indexed;  // by child start: its sibling tree is in first_match
};

// An opened container. It borrows the file's bytes: the caller keeps them alive and
// unchanged while the reader is used. Nothing changes it after open_cfb returns.
struct CfbReader {
    std::vector<std::uint32_t> fat;
    std::vector<std::uint32_t> mini_fat;
    std::vector<CfbDirEntry> entries;  // in entry-number order
    std::vector<std::uint8_t> mini_stream;
    std::span<const std::uint8_t> data;
    std::uint32_t sector_size = 512;  // or 4096
    std::uint64_t mini_cutoff = 4096;
    std::uint32_t root = 0;  // index into entries
    CfbChildIndex child_index;
};

// One child of a storage. Listings order by name (UTF-8 bytes, a proper prefix first),
// then non-storages before storages.
struct StorageEntry {
    std::string name;
    bool is_storage = false;  // object type 1 only
    friend bool operator==(const StorageEntry&, const StorageEntry&) = default;
};

// Checks the header and reads the FAT, the directory, the mini FAT and the mini stream.
// Fails with one of eight fixed texts (bad signature, short header, sector shift, mini
// sector shift, implausible sector count, no FAT, no directory chain, no root entry);
// anything else that is damaged reads as defaults, zero bytes or shortened streams.
[[nodiscard]] std::expected<CfbReader, std::string> open_cfb(std::span<const std::uint8_t> file);

// The children of the storage that `path` names (empty: the root), sorted as
// StorageEntry orders; nullopt when a name does not resolve to a storage. Names match
// with ASCII-only case folding.
std::optional<std::vector<StorageEntry>> list_cfb_storage(const CfbReader& reader, std::span<const std::string> path);

// The bytes of the stream that `path` names (storages, then the stream); nullopt for the
// empty path or when a name does not resolve.
std::optional<std::vector<std::uint8_t>> read_cfb_stream(const CfbReader& reader, std::span<const std::string> path);

// Every entry of entry `i`'s sibling tree, each once: an entry, then its right subtree,
// then its left subtree. Links that leave the directory or repeat are skipped; an `i`
// outside the directory gives the empty list.
std::vector<std::uint32_t> storage_children(std::span<const CfbDirEntry> entries, std::uint32_t i);

// ---------------------------------------------------------------------------------------
// Extraction of an attached Outlook message

// What all extractions from one container may do together, failed attempts included:
// directory entries visited by their walks and stream bytes copied. Once a limit is hit
// the budget is spent and every later extraction fails at once.
struct CfbExtractionBudget {
    std::uint64_t entries_left = 0;
    std::uint64_t bytes_left = 0;
    bool spent = false;
};

// Room for every attached message of a well-formed container to be extracted several
// levels deep: eight visits per directory entry and four copies of the file, each with a
// fixed allowance on top.
CfbExtractionBudget make_extraction_budget(const CfbReader& reader);

// A standalone ".msg" file made of every stream below the storage that `storage_path`
// names (an attachment's "__substg1.0_3701000D"), its property header widened from the
// attached form (24 bytes) to the top-level form (32 bytes). Fails with a text when the
// storage is missing, the tree is too deep or too large, a name is unusable, two stream
// paths collide without regard to case, the streams exceed 5 MiB, the property stream is
// missing or short, or the writer cannot lay the file out (known before any stream is
// copied). The work is charged to `budget`; a spent budget fails with the safety-limit
// text.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> extract_embedded_msg(
    const CfbReader& reader, std::span<const std::string> storage_path, CfbExtractionBudget& budget);

// The same with a budget of its own.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> extract_embedded_msg(
    const CfbReader& reader, std::span<const std::string> storage_path);

}  // namespace brevane
