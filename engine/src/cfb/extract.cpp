// Copying an attached Outlook message out of its parent into a standalone ".msg" file.
// The walk records entry numbers only; names, case-insensitive keys and stream lengths are
// checked before a single stream byte is copied, so a damaged container whose storages or
// sectors are shared cannot multiply the memory or the work.
#include "cfb.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "ascii.h"
#include "format.h"
#include "reader.h"
#include "unicode.h"
#include "writer.h"

namespace brevane {
namespace {

constexpr unsigned kMaxWalkDepth = 64;
constexpr std::size_t kMaxWalkStreams = 65'536;
constexpr std::size_t kMaxWalkStorages = 65'536;
// Each entry of a well-formed directory is visited once; this many visits only happen
// when storages share large sibling trees.
constexpr std::uint64_t kMaxWalkChildren = std::uint64_t(1) << 22;
constexpr std::uint64_t kMaxExtractedBytes = 5 * 1024 * 1024;
constexpr std::uint64_t kBudgetEntriesPerEntry = 8;
constexpr std::uint64_t kBudgetEntriesAllowance = std::uint64_t(1) << 20;
constexpr std::uint64_t kBudgetCopiesOfFile = 4;
constexpr std::uint64_t kBudgetBytesAllowance = std::uint64_t(64) << 20;
constexpr std::uint64_t kMaxNameUnits = 31;
constexpr std::size_t kAttachedHeaderSize = 24;
constexpr std::size_t kHeaderWidening = 8;  // the top-level header is 32 bytes
constexpr std::string_view kPropertyStream = "__properties_version1.0";

constexpr std::string_view kTooDeep = "CFB storage tree exceeds extraction safety limits";
constexpr std::string_view kDuplicate = "duplicate case-insensitive CFB stream path";

constexpr std::uint32_t kNone = 0xFFFFFFFF;

// A storage entered by the walk; storages[0] is the extracted storage itself.
struct WalkedStorage {
    std::uint32_t entry = 0;
    std::uint32_t parent = kNone;
};

// A stream found by the walk, in the storage storages[storage].
struct WalkedStream {
    std::uint32_t entry = 0;
    std::uint32_t storage = 0;
};

struct Walk {
    std::vector<WalkedStorage> storages;
    std::vector<WalkedStream> streams;
    std::uint64_t children_seen = 0;
    std::uint64_t max_children = kMaxWalkChildren;  // this walk's limit and what the budget has left
};

// Depth first: a storage's children in sibling-tree order, the streams of a sub-storage
// taken where the sub-storage is met. The limits are tested on entering a storage.
[[nodiscard]] std::expected<void, std::string> walk_cfb_storage(const CfbReader& reader, std::uint32_t storage,
                                                                Walk& walk, unsigned depth) {
    if (depth > kMaxWalkDepth || walk.streams.size() >= kMaxWalkStreams || walk.storages.size() > kMaxWalkStorages)
        return std::unexpected(std::string(kTooDeep));
    const auto children = storage_children(reader.entries, walk.storages[storage].entry);
    walk.children_seen += children.size();
    if (walk.children_seen > walk.max_children) return std::unexpected(std::string(kTooDeep));
    for (const std::uint32_t c : children) {
        const std::uint8_t type = reader.entries[c].object_type;
        if (type == kCfbStorage) {
            walk.storages.push_back({c, storage});
            auto entered = walk_cfb_storage(reader, std::uint32_t(walk.storages.size() - 1), walk, depth + 1);
            if (!entered) return entered;
        } else if (type == kCfbStream) {
            walk.streams.push_back({c, storage});
        }
    }
    return {};
}

bool is_usable_name(std::string_view name) {
    const std::uint64_t units = cfb_detail::utf16_units(name);
    return units >= 1 && units <= kMaxNameUnits;
}

// The name in double quotes with C string-literal escapes for quotes, backslashes and
// control characters.
std::string quoted(std::string_view name) {
    std::string out = "\"";
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            append_hex(out, c, 2);
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

std::unexpected<std::string> bad_name(std::string_view name) {
    return std::unexpected("CFB name is empty or exceeds 31 UTF-16 units: " + quoted(name));
}

// Case-insensitive paths as small numbers: a path's key is (key of its storage path,
// upper-case name), interned so that each name is upper-cased once.
class PathKeys {
public:
    enum Use : std::uint8_t { kUnused = 0, kStoragePath = 1, kStreamPath = 2 };

    std::uint32_t key(std::uint32_t storage_key, std::string_view name) {
        std::string text(4, '\0');
        for (std::size_t i = 0; i < 4; ++i) text[i] = char(storage_key >> 8 * i & 0xFF);
        text += to_upper(name);
        const auto [it, added] = ids_.try_emplace(std::move(text), std::uint32_t(uses_.size()));
        if (added) uses_.push_back(kUnused);
        return it->second;
    }
    Use& use(std::uint32_t key) { return uses_[key]; }
    static constexpr std::uint32_t kRoot = 0;

private:
    std::unordered_map<std::string, std::uint32_t> ids_;
    std::vector<Use> uses_{kStoragePath};  // kRoot: the extracted storage
};

struct CheckedStreams {
    std::vector<std::uint64_t> lengths;  // by stream, as read_entry_stream will give them
    std::size_t property_stream = 0;
};

// Names, duplicates and the size limit, stream by stream in walk order. A stream path that
// equals another stream's storage path is a duplicate too: the writer could not hold both.
[[nodiscard]] std::expected<CheckedStreams, std::string> check_streams(const CfbReader& reader, const Walk& walk) {
    // The first unusable name on the way to each storage, and its path key (computed when used).
    std::vector<std::uint32_t> first_bad(walk.storages.size(), kNone);
    for (std::size_t i = 1; i < walk.storages.size(); ++i) {
        const WalkedStorage& s = walk.storages[i];
        first_bad[i] = first_bad[s.parent] != kNone                   ? first_bad[s.parent]
                       : is_usable_name(reader.entries[s.entry].name) ? kNone
                                                                      : s.entry;
    }
    PathKeys keys;
    std::vector<std::uint32_t> storage_key(walk.storages.size(), kNone);
    storage_key[0] = PathKeys::kRoot;
    // Marks the storage path of `storage` and those above it; false when one is a stream path.
    const auto mark_storage_paths = [&](auto& self, std::uint32_t storage) -> bool {
        if (storage_key[storage] != kNone) return true;
        const WalkedStorage& s = walk.storages[storage];
        if (!self(self, s.parent)) return false;
        storage_key[storage] = keys.key(storage_key[s.parent], reader.entries[s.entry].name);
        auto& use = keys.use(storage_key[storage]);
        if (use == PathKeys::kStreamPath) return false;
        use = PathKeys::kStoragePath;
        return true;
    };

    CheckedStreams checked;
    checked.property_stream = walk.streams.size();
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < walk.streams.size(); ++i) {
        const WalkedStream& stream = walk.streams[i];
        const CfbDirEntry& entry = reader.entries[stream.entry];
        if (first_bad[stream.storage] != kNone) return bad_name(reader.entries[first_bad[stream.storage]].name);
        if (!is_usable_name(entry.name)) return bad_name(entry.name);

        if (!mark_storage_paths(mark_storage_paths, stream.storage)) return std::unexpected(std::string(kDuplicate));
        auto& use = keys.use(keys.key(storage_key[stream.storage], entry.name));
        if (use != PathKeys::kUnused) return std::unexpected(std::string(kDuplicate));
        use = PathKeys::kStreamPath;

        const std::uint64_t length = entry_stream_length(reader, entry);
        if (length > ~total) return std::unexpected("CFB extraction size overflow");
        total += length;
        if (total > kMaxExtractedBytes)
            return std::unexpected(
                "embedded CFB exceeds the 5 MiB safe writer limit (DIFAT output is not implemented)");
        checked.lengths.push_back(length);
        if (stream.storage == 0 && entry.name == kPropertyStream) checked.property_stream = i;
    }
    return checked;
}

// The directory entries the writer will make: the root, each stream, and each storage on
// the way to a stream, storages of one name under one parent made once, as the writer
// makes them.
std::uint64_t writer_entry_count(const CfbReader& reader, const Walk& walk) {
    std::vector<std::uint32_t> node(walk.storages.size(), kNone);
    node[0] = 0;
    std::map<std::pair<std::uint32_t, std::string_view>, std::uint32_t> made;  // (parent node, name) -> node
    // Depth is bounded by the walk's depth limit.
    const auto node_of = [&](auto& self, std::uint32_t storage) -> std::uint32_t {
        if (node[storage] != kNone) return node[storage];
        const std::uint32_t parent = self(self, walk.storages[storage].parent);
        const std::string_view name = reader.entries[walk.storages[storage].entry].name;
        return node[storage] = made.try_emplace({parent, name}, std::uint32_t(made.size() + 1)).first->second;
    };
    for (const WalkedStream& stream : walk.streams) node_of(node_of, stream.storage);
    return 1 + made.size() + walk.streams.size();
}

std::vector<std::string> stream_path(const CfbReader& reader, const Walk& walk, const WalkedStream& stream) {
    std::vector<std::string> path = {reader.entries[stream.entry].name};
    for (std::uint32_t s = stream.storage; s != 0; s = walk.storages[s].parent)
        path.push_back(reader.entries[walk.storages[s].entry].name);
    return {path.rbegin(), path.rend()};
}

std::string joined(std::span<const std::string> names) {
    std::string out;
    for (const auto& name : names) out += (out.empty() ? "" : "/") + name;
    return out;
}

}  // namespace

CfbExtractionBudget make_extraction_budget(const CfbReader& reader) {
    return {.entries_left = kBudgetEntriesPerEntry * reader.entries.size() + kBudgetEntriesAllowance,
            .bytes_left = kBudgetCopiesOfFile * std::uint64_t{reader.data.size()} + kBudgetBytesAllowance,
            .spent = false};
}

std::expected<std::vector<std::uint8_t>, std::string> extract_embedded_msg(const CfbReader& reader,
                                                                           std::span<const std::string> storage_path) {
    CfbExtractionBudget budget = make_extraction_budget(reader);
    return extract_embedded_msg(reader, storage_path, budget);
}

std::expected<std::vector<std::uint8_t>, std::string> extract_embedded_msg(const CfbReader& reader,
                                                                           std::span<const std::string> storage_path,
                                                                           CfbExtractionBudget& budget) {
    const auto spend = [&budget] {
        budget = {.entries_left = 0, .bytes_left = 0, .spent = true};
        return std::unexpected(std::string(kTooDeep));
    };
    if (budget.spent) return spend();
    const auto storage = cfb_detail::resolve_storage(reader, storage_path);
    if (!storage) return std::unexpected("CFB storage not found: " + joined(storage_path));
    Walk walk;
    walk.storages.push_back({*storage, kNone});
    walk.max_children = std::min(kMaxWalkChildren, budget.entries_left);
    auto walked = walk_cfb_storage(reader, 0, walk, 0);
    if (walk.children_seen > budget.entries_left) return spend();
    budget.entries_left -= walk.children_seen;
    if (!walked) return std::unexpected(std::move(walked.error()));
    auto checked = check_streams(reader, walk);
    if (!checked) return std::unexpected(std::move(checked.error()));
    if (checked->property_stream == walk.streams.size())
        return std::unexpected("embedded MSG has no root __properties_version1.0 stream");
    if (checked->lengths[checked->property_stream] < kAttachedHeaderSize)
        return std::unexpected("embedded MSG properties header is shorter than 24 bytes");
    // The property header grows by 8 bytes in the copy.
    checked->lengths[checked->property_stream] += kHeaderWidening;
    if (cfb_detail::writer_sectors_before_fat(checked->lengths, writer_entry_count(reader, walk)) >
        cfb_detail::kWriterMaxSectorsBeforeFat)
        return std::unexpected(std::string(cfb_detail::kWriterTooLarge));
    std::uint64_t bytes = 0;
    for (const std::uint64_t length : checked->lengths) bytes += length;
    if (bytes > budget.bytes_left) return spend();
    budget.bytes_left -= bytes;

    CfbBuilder builder;
    builder.items.reserve(walk.streams.size());
    for (std::size_t i = 0; i < walk.streams.size(); ++i) {
        auto data = read_entry_stream(reader, reader.entries[walk.streams[i].entry]);
        if (i == checked->property_stream) data.insert(data.begin() + kAttachedHeaderSize, kHeaderWidening, 0);
        builder.items.push_back({stream_path(reader, walk, walk.streams[i]), std::move(data)});
    }
    return build_cfb(std::move(builder));
}

}  // namespace brevane
