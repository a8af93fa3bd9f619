// Opening any bytes as a Compound File, then listing every storage and reading every entry:
// failures are only the eight opening texts, and reads never exceed what was declared.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "cfb.h"
#include "reader.h"

namespace {

using namespace brevane;

// Bounds the recursion depth of the listing walk.
constexpr std::size_t kMaxListingDepth = 8;
constexpr std::size_t kMaxListings = 2'000;  // storages that share children would list exponentially often

// Six exact texts plus two prefixes whose tails carry the unsupported shift value; any other
// failure aborts.
bool is_open_error(std::string_view e) {
    static const std::set<std::string_view> fixed = {
        "missing OLE2/CFB signature",
        "file is shorter than a full OLE2/CFB header",
        "CFB container declares an implausible sector count",
        "CFB container has no readable FAT",
        "CFB directory chain is unreadable",
        "CFB directory has no root entry",
    };
    return fixed.contains(e) || e.starts_with("unsupported CFB sector shift ") ||
           e.starts_with("unsupported CFB mini sector shift ");
}

void check(bool ok) {
    if (!ok) std::abort();
}

// Walks storages depth first, pushing each name before recursing and popping after, so path always
// names the entry visited. Each listing must succeed and be sorted by name, with a stream before a
// storage of the same name; every entry is also read as a stream, result ignored, to exercise the
// read path.
void list_all(const CfbReader& reader, std::vector<std::string>& path, std::size_t& listings) {
    // The count is shared across the whole walk, so it also limits repeat visits through shared
    // children.
    if (++listings > kMaxListings) return;
    const auto listing = list_cfb_storage(reader, path);
    check(listing.has_value());
    check(std::is_sorted(listing->begin(), listing->end(), [](const StorageEntry& a, const StorageEntry& b) {
        return a.name != b.name ? a.name < b.name : a.is_storage < b.is_storage;
    }));
    for (const StorageEntry& entry : *listing) {
        path.push_back(entry.name);
        if (entry.is_storage && path.size() < kMaxListingDepth) list_all(reader, path, listings);
        (void)read_cfb_stream(reader, path);
        path.pop_back();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto reader = open_cfb({data, size});
    if (!reader) {
        check(is_open_error(reader.error()));
        return 0;
    }
    const auto& entries = reader->entries;
    // The root index must be in range and name an entry of the root storage type.
    check(reader->root < entries.size() && entries[reader->root].object_type == kCfbRootStorage);
    for (std::uint32_t i = 0; i < entries.size(); ++i) {
        const auto children = storage_children(entries, i);
        std::set<std::uint32_t> distinct(children.begin(), children.end());
        // Children must be distinct, and since a set is ordered, checking its largest member
        // bounds every index.
        check(distinct.size() == children.size() && (children.empty() || *distinct.rbegin() < entries.size()));
        const auto bytes = read_entry_stream(*reader, entries[i]);
        // A read never returns more than the declared size and matches the length
        // entry_stream_length reports.
        check(bytes.size() <= entries[i].size && bytes.size() == entry_stream_length(*reader, entries[i]));
    }
    std::vector<std::string> path;
    std::size_t listings = 0;
    list_all(*reader, path, listings);
    return 0;
}
