// Sibling trees, path resolution and storage listings.
#include "cfb.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "ascii.h"
#include "reader.h"

namespace brevane {
namespace {

// Sibling trees of a well-formed directory hold each entry once, so this many indexed
// children are never reached; trees that share entries beyond it are searched directly.
constexpr std::uint64_t kMaxIndexedChildren = 2 * 65'536;

// The entries reachable from `start` through left and right links, each once: an entry,
// then its right subtree, then its left subtree. Stops with nullopt past `limit` entries.
std::optional<std::vector<std::uint32_t>> collect_tree(std::span<const CfbDirEntry> entries, std::uint32_t start,
                                                       std::uint64_t limit) {
    std::vector<std::uint32_t> result;
    std::unordered_set<std::uint32_t> visited;
    std::vector<std::uint32_t> stack{start};
    while (!stack.empty()) {
        const std::uint32_t x = stack.back();
        stack.pop_back();
        if (x >= entries.size() || !visited.insert(x).second) continue;
        if (result.size() >= limit) return std::nullopt;
        result.push_back(x);
        stack.push_back(entries[x].left);
        stack.push_back(entries[x].right);
    }
    return result;
}

std::string index_key(std::uint32_t child_start, std::uint8_t object_type, std::string_view name) {
    std::string key;
    key.reserve(5 + name.size());
    for (int shift = 0; shift < 32; shift += 8) key.push_back(char(child_start >> shift & 0xFF));
    key.push_back(char(object_type));
    key += ascii_lower(name);
    return key;
}

// The first child of `parent` in traversal order with this object type and a name that
// matches under ASCII-only case folding.
std::optional<std::uint32_t> find_child(const CfbReader& reader, std::uint32_t parent, std::string_view name,
                                        std::uint8_t object_type) {
    const std::uint32_t start = reader.entries[parent].child;
    if (start >= reader.entries.size()) return std::nullopt;
    if (reader.child_index.is_indexed[start]) {
        const auto it = reader.child_index.first_match.find(index_key(start, object_type, name));
        if (it == reader.child_index.first_match.end()) return std::nullopt;
        return it->second;
    }
    const std::string folded = ascii_lower(name);
    for (const std::uint32_t c : storage_children(reader.entries, parent)) {
        const CfbDirEntry& e = reader.entries[c];
        if (e.object_type == object_type && ascii_lower(e.name) == folded) return c;
    }
    return std::nullopt;
}

// Every name but the last resolves to a storage, the last to `last_type`.
std::optional<std::uint32_t> resolve_path(const CfbReader& reader, std::span<const std::string> path,
                                          std::uint8_t last_type) {
    std::uint32_t current = reader.root;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto next = find_child(reader, current, path[i], i + 1 == path.size() ? last_type : kCfbStorage);
        if (!next) return std::nullopt;
        current = *next;
    }
    return current;
}

}  // namespace

namespace cfb_detail {

std::optional<std::uint32_t> resolve_storage(const CfbReader& reader, std::span<const std::string> path) {
    return resolve_path(reader, path, kCfbStorage);
}

CfbChildIndex build_child_index(std::span<const CfbDirEntry> entries) {
    CfbChildIndex index;
    index.is_indexed.assign(entries.size(), false);
    std::uint64_t budget = kMaxIndexedChildren;
    for (const CfbDirEntry& parent : entries) {
        const std::uint32_t start = parent.child;
        if (parent.object_type != kCfbStorage && parent.object_type != kCfbRootStorage) continue;
        if (start >= entries.size() || index.is_indexed[start]) continue;
        const auto children = collect_tree(entries, start, budget);
        if (!children) break;  // past the budget, the remaining trees are searched directly
        budget -= children->size();
        for (const std::uint32_t c : *children) {
            const CfbDirEntry& e = entries[c];
            if (e.object_type == kCfbStorage || e.object_type == kCfbStream)
                index.first_match.emplace(index_key(start, e.object_type, e.name), c);
        }
        index.is_indexed[start] = true;
    }
    return index;
}

}  // namespace cfb_detail

std::vector<std::uint32_t> storage_children(std::span<const CfbDirEntry> entries, std::uint32_t i) {
    if (i >= entries.size()) return {};
    return *collect_tree(entries, entries[i].child, std::numeric_limits<std::uint64_t>::max());
}

std::optional<std::vector<StorageEntry>> list_cfb_storage(const CfbReader& reader, std::span<const std::string> path) {
    const auto storage = resolve_path(reader, path, kCfbStorage);
    if (!storage) return std::nullopt;
    std::vector<StorageEntry> listing;
    for (const std::uint32_t c : storage_children(reader.entries, *storage))
        listing.push_back({reader.entries[c].name, reader.entries[c].object_type == kCfbStorage});
    std::stable_sort(listing.begin(), listing.end(), [](const StorageEntry& a, const StorageEntry& b) {
        if (a.name != b.name) return a.name < b.name;  // std::string compares bytes as unsigned
        return a.is_storage < b.is_storage;
    });
    return listing;
}

std::optional<std::vector<std::uint8_t>> read_cfb_stream(const CfbReader& reader, std::span<const std::string> path) {
    if (path.empty()) return std::nullopt;
    const auto stream = resolve_path(reader, path, kCfbStream);
    if (!stream) return std::nullopt;
    return read_entry_stream(reader, reader.entries[*stream]);
}

}  // namespace brevane
