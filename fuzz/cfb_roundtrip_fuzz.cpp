// Whatever the writer builds, the reader returns stream for stream, and every storage's
// children form a valid red-black tree in the format's name order.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "byte_reader.h"
#include "cfb.h"
#include "reader.h"
#include "unicode.h"
#include "writer.h"

namespace {

using namespace brevane;

// Aborting makes the fuzzer report the input, and every property below is checked through this.
void check(bool ok) {
    if (!ok) std::abort();
}

// Names from a small alphabet without case pairs, so that distinct paths stay distinct for
// the reader's case-insensitive lookups; some names reach past the BMP.
std::string decode_name(ByteReader& in) {
    static const char* const kPieces[] = {"a", "b", "_", "0", "\xC3\x9F", "\xE6\x97\xA5", "\xF0\x9F\x98\x80", "x"};
    std::string name;
    // A name has 1 to 12 pieces, each chosen by one input byte, so its byte length depends on the
    // pieces picked.
    const unsigned length = 1 + in.u8() % 12;
    for (unsigned i = 0; i < length; ++i) name += kPieces[in.u8() % 8];
    return name;
}

std::vector<CfbStreamItem> decode_items(std::span<const std::uint8_t> bytes) {
    ByteReader in{bytes};
    std::vector<CfbStreamItem> items;
    std::set<std::string> paths;
    // Decoding stops at 200 items, at the end of the input, or as soon as a read fails.
    while (!in.failed && in.remaining() > 0 && items.size() < 200) {
        CfbStreamItem item;
        const unsigned depth = 1 + in.u8() % 4;
        std::string key;
        for (unsigned d = 0; d < depth; ++d) {
            item.path.push_back(decode_name(in));
            key += item.path.back() + "/";
        }
        // A stream holds fewer than 10,000 bytes, all of one value read after the size.
        const std::size_t size = in.u16le() % 10'000;
        item.data.assign(size, in.u8());
        // An item whose reads ran past the input is dropped rather than added with partial data.
        if (in.failed) break;
        // Paths are keyed by their names, each followed by "/", so ["a","b"] gives "a/b/". A
        // repeated path keeps only its first item.
        if (paths.insert(key).second) items.push_back(std::move(item));
    }
    return items;
}

// Children sort first by UTF-16 length, then by upper-cased bytes, so "b" (1 unit) comes before
// "aa" (2 units).
struct NameOrder {
    std::uint64_t units;
    std::string upper;
    bool operator<(const NameOrder& o) const { return units != o.units ? units < o.units : upper < o.upper; }
};

NameOrder order_of(const std::string& name) {
    std::uint64_t units = 0;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        // Each non-continuation byte counts one unit. A four-byte lead byte (0xF0 and up) counts
        // two, as UTF-16 needs a surrogate pair for it. Continuation bytes (10xxxxxx) count
        // nothing.
        units += (c & 0xC0) != 0x80 ? ((c >= 0xF0) ? 2 : 1) : 0;
    }
    return {units, to_upper(name)};
}

// Black height of the subtree; aborts on a red-red link or a name out of order.
int check_tree(const CfbReader& reader, const std::vector<std::uint8_t>& colours, std::uint32_t node,
               std::vector<std::uint32_t>& in_order) {
    // An absent child counts as one black leaf, so a lone black node has height 2.
    if (node == kCfbNoStream) return 1;
    check(node < reader.entries.size());
    const CfbDirEntry& e = reader.entries[node];
    // Colour bytes come straight from the file: 0 is red and 1 is black.
    const bool red = colours[node] == 0;
    if (red) {
        check(e.left == kCfbNoStream || colours[e.left] == 1);
        check(e.right == kCfbNoStream || colours[e.right] == 1);
    }
    // Visiting left, then the node, then right fills in_order in the tree's sorted order for the
    // caller to check.
    const int left = check_tree(reader, colours, e.left, in_order);
    in_order.push_back(node);
    const int right = check_tree(reader, colours, e.right, in_order);
    // Both subtrees must have the same black height.
    check(left == right);
    return left + (red ? 0 : 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<CfbStreamItem> items = decode_items({data, size});
    CfbBuilder builder;
    // Each call takes the builder by move and returns it with the stream added.
    for (const auto& item : items) builder = add_cfb_stream(std::move(builder), item.path, item.data);
    const auto file = build_cfb(std::move(builder));
    // The built file must be whole 512-byte sectors, which the colour offsets below rely on.
    check(file.has_value() && file->size() % 512 == 0);
    const auto reader = open_cfb(*file);
    check(reader.has_value());
    std::size_t streams = 0;
    // The stream count shows that the reader found no extra and no missing streams.
    for (const auto& e : reader->entries) streams += e.object_type == kCfbStream;
    check(streams == items.size());
    for (const auto& item : items) check(read_cfb_stream(*reader, item.path) == item.data);

    std::vector<std::uint8_t> colours;
    const std::uint32_t first_directory =
        std::uint32_t((*file)[48] | (*file)[49] << 8 | (*file)[50] << 16) | std::uint32_t((*file)[51]) << 24;
    for (const std::uint32_t s : follow_sector_chain(reader->fat, first_directory))
        for (std::uint64_t slot = 0; slot < 4; ++slot) colours.push_back((*file)[(s + 1) * 512 + slot * 128 + 67]);
    for (const auto& parent : reader->entries) {
        // Only entries with a child tree and a nonzero object type are checked.
        if (parent.child == kCfbNoStream || parent.object_type == 0) continue;
        // The root of each child tree must be black.
        check(colours[parent.child] == 1);
        std::vector<std::uint32_t> in_order;
        check_tree(*reader, colours, parent.child, in_order);
        // Along the in-order sequence, no name may sort below the one before it under NameOrder.
        for (std::size_t i = 1; i < in_order.size(); ++i)
            check(!(order_of(reader->entries[in_order[i]].name) < order_of(reader->entries[in_order[i - 1]].name)));
    }
    return 0;
}
