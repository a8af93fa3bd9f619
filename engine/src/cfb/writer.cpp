// Writing a Compound File (version 3, 512-byte sectors, no DIFAT sectors). The sectors
// come in a fixed order: large streams, the mini stream, the mini FAT, the directory and
// the FAT, so the output depends on nothing but the items.
#include "writer.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "cfb.h"
#include "format.h"
#include "unicode.h"
#include "utf8.h"

namespace brevane {
namespace cfb_detail {

// Mirrors build_cfb's layout: streams of at least 4,096 bytes take whole 512-byte sectors, smaller
// ones whole 64-byte mini sectors, then come the mini stream, its FAT (128 entries a sector) and
// the directory (4 entries a sector). E.g. lengths 5,000 and 100 with 3 entries: 10 + 1 + 1 + 1 =
// 13.
std::uint64_t writer_sectors_before_fat(std::span<const std::uint64_t> stream_lengths,
                                        std::uint64_t directory_entries) {
    std::uint64_t large = 0, mini_sectors = 0;
    for (const std::uint64_t length : stream_lengths) {
        if (length >= kWriterMiniCutoff)
            large += ceil_divide(length, kWriterSectorSize);
        else
            mini_sectors += ceil_divide(length, kWriterMiniSectorSize);
    }
    return large + ceil_divide(mini_sectors * kWriterMiniSectorSize, kWriterSectorSize) +
           ceil_divide(mini_sectors, kWriterSectorSize / 4) + ceil_divide(directory_entries * 128, kWriterSectorSize);
}

// One unit per code point as next_code_point decodes it, two above U+FFFF where a surrogate pair
// is needed, as directory_entry encodes names.
std::uint64_t utf16_units(std::string_view text) {
    std::uint64_t units = 0;
    for (std::size_t pos = 0; pos < text.size();) units += next_code_point(text, pos) > 0xFFFF ? 2u : 1u;
    return units;
}

}  // namespace cfb_detail

namespace {

using namespace cfb_detail;

constexpr std::uint64_t kSectorSize = cfb_detail::kWriterSectorSize;
constexpr std::uint64_t kMiniSectorSize = cfb_detail::kWriterMiniSectorSize;
constexpr std::uint64_t kMiniCutoff = cfb_detail::kWriterMiniCutoff;
// 128 four-byte FAT entries fit in one sector.
constexpr std::uint64_t kFatEntriesPerSector = kSectorSize / 4;
// Names are cut to 31 UTF-16 units, so with the terminator they fill at most the 64-byte field.
constexpr std::size_t kMaxNameUnits = 31;
// The FAT value written for the FAT's own sectors.
constexpr std::uint32_t kFatSectorMark = 0xFFFFFFFD;
// Colour byte values stored in directory entries; the colour flip toggles between them with XOR 1.
constexpr std::uint8_t kRed = 0;
constexpr std::uint8_t kBlack = 1;

// A directory entry under construction; its index in the node vector becomes its entry number, so
// left, right and child hold node indices.
struct CfbNode {
    std::string name = {};
    std::vector<std::uint32_t> children = {};  // in creation order
    // Stream bytes moved in from the item; size and start_sector are set only when build_cfb
    // places the stream.
    std::vector<std::uint8_t> data = {};
    std::uint64_t size = 0;
    std::uint32_t start_sector = kCfbEndOfChain;
    std::uint32_t left = kCfbNoStream;
    std::uint32_t right = kCfbNoStream;
    std::uint32_t child = kCfbNoStream;
    std::uint8_t object_type = kCfbStream;
    std::uint8_t colour = kBlack;
};

// The format's name order: fewer UTF-16 units first, then the full upper-case forms
// compared as UTF-8 bytes.
struct NameKey {
    std::uint64_t units = 0;
    std::string upper;
};

NameKey name_key(std::string_view name) { return {cfb_detail::utf16_units(name), to_upper(name)}; }

bool is_less(const NameKey& a, const NameKey& b) { return a.units != b.units ? a.units < b.units : a.upper < b.upper; }

void append_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}
void append_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(std::uint8_t(v >> shift));
}
void append_u64(std::vector<std::uint8_t>& out, std::uint64_t v) {
    for (int shift = 0; shift < 64; shift += 8) out.push_back(std::uint8_t(v >> shift));
}
// The put_ helpers overwrite in place, so their bytes must already exist; write_header relies on
// the header sector being allocated first.
void put_u16(std::vector<std::uint8_t>& out, std::uint64_t at, std::uint16_t v) {
    for (std::uint64_t i = 0; i < 2; ++i) out[at + i] = std::uint8_t(v >> 8 * i);
}
void put_u32(std::vector<std::uint8_t>& out, std::uint64_t at, std::uint32_t v) {
    for (std::uint64_t i = 0; i < 4; ++i) out[at + i] = std::uint8_t(v >> 8 * i);
}
// Pads with zeros to a whole multiple, e.g. 100 bytes padded to 64 become 128.
void pad_to(std::vector<std::uint8_t>& bytes, std::uint64_t multiple) {
    bytes.resize(cfb_detail::ceil_divide(bytes.size(), multiple) * multiple);
}

// Appends `bytes` to the file as whole sectors with their FAT chain and returns the first
// sector, or ENDOFCHAIN for no bytes. The file holds the header and then the sectors, and
// the FAT has one entry per sector so far.
std::uint32_t write_sector_chain(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& file,
                                 std::vector<std::uint32_t>& fat) {
    // An empty input gets no sectors and no FAT entries.
    if (bytes.empty()) return kCfbEndOfChain;
    // New sector numbers continue the FAT, since it holds exactly one entry per sector written so
    // far.
    const auto first = std::uint32_t(fat.size());
    const std::uint64_t pieces = cfb_detail::ceil_divide(bytes.size(), kSectorSize);
    file.insert(file.end(), bytes.begin(), bytes.end());
    // Zero padding to whole sectors keeps the file at (1 + fat.size()) × 512 bytes.
    file.resize(file.size() + (pieces * kSectorSize - bytes.size()));
    // Each sector links to the next; e.g. 1,300 bytes starting at sector 7 give FAT entries 8, 9
    // and ENDOFCHAIN.
    for (std::uint64_t i = 0; i < pieces; ++i)
        fat.push_back(i + 1 < pieces ? std::uint32_t(first + i + 1) : kCfbEndOfChain);
    return first;
}

// An absent child (kCfbNoStream) counts as black.
bool is_red(const std::vector<CfbNode>& nodes, std::uint32_t n) { return n != kCfbNoStream && nodes[n].colour == kRed; }

// Left-leaning red-black insertion of node x into the tree rooted at h; returns the new
// root. Equal names go to the right. Its depth is logarithmic in the number of siblings.
std::uint32_t build_cfb_directory_tree(std::uint32_t h, std::uint32_t x, std::vector<CfbNode>& nodes,
                                       const std::vector<NameKey>& keys) {
    // An empty spot takes x as a one-node subtree; build_cfb hands x in red with no links.
    if (h == kCfbNoStream) return x;
    if (is_less(keys[x], keys[h]))
        nodes[h].left = build_cfb_directory_tree(nodes[h].left, x, nodes, keys);
    else
        nodes[h].right = build_cfb_directory_tree(nodes[h].right, x, nodes, keys);
    // A red link leaning right is rotated left so red links lean left.
    if (is_red(nodes, nodes[h].right) && !is_red(nodes, nodes[h].left)) {
        const std::uint32_t r = nodes[h].right;
        nodes[h].right = nodes[r].left;
        nodes[r].left = h;
        nodes[r].colour = nodes[h].colour;
        nodes[h].colour = kRed;
        h = r;
    }
    // Two red links in a row on the left are rotated right.
    if (is_red(nodes, nodes[h].left) && is_red(nodes, nodes[nodes[h].left].left)) {
        const std::uint32_t l = nodes[h].left;
        nodes[h].left = nodes[l].right;
        nodes[l].right = h;
        nodes[l].colour = nodes[h].colour;
        nodes[h].colour = kRed;
        h = l;
    }
    // Both children red: the colours flip, passing the red link up to the parent.
    if (is_red(nodes, nodes[h].left) && is_red(nodes, nodes[h].right)) {
        for (const std::uint32_t n : {h, nodes[h].left, nodes[h].right}) nodes[n].colour ^= 1;
    }
    return h;
}

// Node 0 is the root; storages are created on first use and hold only storages and
// streams, never children of a stream of the same name.
std::vector<CfbNode> create_nodes(std::vector<CfbStreamItem>& items) {
    // The root is created first, so it is directory entry 0.
    std::vector<CfbNode> nodes(1);
    nodes[0].name = "Root Entry";
    nodes[0].object_type = kCfbRootStorage;
    // The (parent, name) key makes later items reuse a storage node; names match byte for byte,
    // and the views point into item paths that stay alive for the whole loop.
    std::map<std::pair<std::uint32_t, std::string_view>, std::uint32_t> storages;  // (parent, name) -> node
    for (CfbStreamItem& item : items) {
        std::uint32_t current = 0;
        for (std::size_t i = 0; i + 1 < item.path.size(); ++i) {
            // try_emplace claims the next node index; the node is pushed only when the key is new,
            // so the index and the vector agree.
            const auto [it, created] = storages.try_emplace({current, item.path[i]}, std::uint32_t(nodes.size()));
            if (created) {
                nodes.push_back({.name = item.path[i], .object_type = kCfbStorage});
                nodes[current].children.push_back(it->second);
            }
            current = it->second;
        }
        // Each item's stream gets a new node, even when an earlier item used the same path.
        nodes[current].children.push_back(std::uint32_t(nodes.size()));
        // The data is moved out of the item, not copied.
        nodes.push_back({.name = item.path.back(), .data = std::move(item.data)});
    }
    return nodes;
}

// Sectors before the FAT, counted before anything is written.
std::uint64_t sectors_before_fat(const std::vector<CfbNode>& nodes) {
    // Every node counts as a directory entry, the root and storages included.
    std::vector<std::uint64_t> lengths;
    for (const CfbNode& node : nodes)
        if (node.object_type == kCfbStream) lengths.push_back(node.data.size());
    return cfb_detail::writer_sectors_before_fat(lengths, nodes.size());
}

// The smallest n with n = ceil((sectors + n) / 128): the FAT covers itself too.
std::uint64_t fat_sector_count(std::uint64_t sectors) {
    // Fixed-point iteration from 1; e.g. 200 sectors: ceil(201 / 128) = 2, then ceil(202 / 128) =
    // 2, so 2. At the cap of 13,843 it gives 109.
    std::uint64_t n = 1;
    for (std::uint64_t next = cfb_detail::ceil_divide(sectors + n, kFatEntriesPerSector); next != n;
         next = cfb_detail::ceil_divide(sectors + n, kFatEntriesPerSector))
        n = next;
    return n;
}

std::vector<std::uint8_t> directory_entry(const CfbNode& node) {
    std::vector<std::uint8_t> entry;
    entry.reserve(kDirEntrySize);
    std::u16string units;
    // Stops once 31 units are reached, but a surrogate pair started at 30 reaches 32, which the
    // resize below trims back to 31.
    for (std::size_t pos = 0; pos < node.name.size() && units.size() < kMaxNameUnits;) {
        const char32_t cp = next_code_point(node.name, pos);
        // A code point above U+FFFF becomes a surrogate pair.
        if (cp > 0xFFFF) {
            units.push_back(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
            units.push_back(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            units.push_back(char16_t(cp));
        }
    }
    units.resize(std::min(units.size(), kMaxNameUnits));
    for (const char16_t u : units) append_u16(entry, u);
    // Zero-fills the rest of the 64-byte name field.
    entry.resize(cfb_detail::kEntryNameLength);
    // The name length in bytes with the terminator: "Root Entry" is 10 units, so 22.
    append_u16(entry, std::uint16_t((units.size() + 1) * 2));
    entry.push_back(node.object_type);
    entry.push_back(node.colour);
    append_u32(entry, node.left);
    append_u32(entry, node.right);
    append_u32(entry, node.child);
    entry.resize(cfb_detail::kEntryStartSector);  // class id, state bits and times stay zero
    append_u32(entry, node.start_sector);
    // The entry ends at 116 + 4 + 8 = 128 bytes.
    append_u64(entry, node.size);
    return entry;
}

// Header values known only after the layout: the FAT's sector count and first sector, and the
// first directory and mini FAT sectors.
struct HeaderFields {
    std::uint64_t fat_sectors = 0;
    std::uint32_t first_directory = kCfbEndOfChain;
    std::uint32_t first_mini_fat = kCfbEndOfChain;
    std::uint64_t mini_fat_sectors = 0;
    std::uint64_t first_fat = 0;
};

// Fills the fields of the header sector, which starts out zero: the class id and the
// reserved bytes stay so.
void write_header(std::vector<std::uint8_t>& file, const HeaderFields& h) {
    // The header sector is the file's first 512 bytes, allocated zeroed by build_cfb.
    std::ranges::copy(kCfbSignature, file.begin() + kHeaderSignature);
    put_u16(file, kHeaderMinorVersion, 0x003E);
    put_u16(file, kHeaderMajorVersion, 3);
    put_u16(file, kHeaderByteOrder, 0xFFFE);
    put_u16(file, kHeaderSectorShift, 9);
    put_u16(file, kHeaderMiniSectorShift, 6);
    put_u32(file, kHeaderDirectorySectors, 0);  // always 0 with 512-byte sectors
    put_u32(file, kHeaderFatSectors, std::uint32_t(h.fat_sectors));
    put_u32(file, kHeaderFirstDirectorySector, h.first_directory);
    put_u32(file, kHeaderTransactionSignature, 0);
    put_u32(file, kHeaderMiniStreamCutoff, kMiniCutoff);
    put_u32(file, kHeaderFirstMiniFatSector, h.first_mini_fat);
    put_u32(file, kHeaderMiniFatSectors, std::uint32_t(h.mini_fat_sectors));
    put_u32(file, kHeaderFirstDifatSector, kCfbEndOfChain);
    put_u32(file, kHeaderDifatSectors, 0);
    // The FAT sectors are consecutive, so the DIFAT slots list first_fat onward; build_cfb keeps
    // fat_sectors at 109 or below.
    for (std::uint64_t i = 0; i < kHeaderDifatEntries; ++i)
        put_u32(file, kHeaderDifat + 4 * i, i < h.fat_sectors ? std::uint32_t(h.first_fat + i) : kCfbFreeSector);
}

}  // namespace

CfbBuilder add_cfb_stream(CfbBuilder builder, std::span<const std::string> path, std::span<const std::uint8_t> data) {
    // An empty path throws instead of returning an error; create_nodes needs path.back().
    if (path.empty()) throw std::invalid_argument("stream path must not be empty");
    // The builder is taken by value, gets copies of the path and bytes, and is returned.
    builder.items.push_back({{path.begin(), path.end()}, {data.begin(), data.end()}});
    return builder;
}

std::expected<std::vector<std::uint8_t>, std::string> build_cfb(CfbBuilder builder) {
    std::vector<CfbNode> nodes = create_nodes(builder.items);
    const std::uint64_t before_fat = sectors_before_fat(nodes);
    // The size check comes before any bytes are written; past it the FAT would need more than 109
    // sectors.
    if (before_fat > cfb_detail::kWriterMaxSectorsBeforeFat)
        return std::unexpected(std::string(cfb_detail::kWriterTooLarge));
    const std::uint64_t fat_sectors = fat_sector_count(before_fat);

    // The file starts as the zeroed header sector; the header fields are filled last.
    std::vector<std::uint8_t> file(kSectorSize);
    file.reserve((1 + before_fat + fat_sectors) * kSectorSize);
    std::vector<std::uint32_t> fat;
    std::vector<std::uint8_t> mini_stream;
    std::vector<std::uint32_t> mini_fat;
    // First pass: non-empty streams under 4,096 bytes go into the mini stream, each padded to 64
    // bytes with its own mini FAT chain; e.g. a 100-byte stream at mini offset 128 gets start 2
    // and entries 3, ENDOFCHAIN. Empty streams keep start ENDOFCHAIN and size 0.
    for (CfbNode& node : nodes) {
        if (node.object_type != kCfbStream || node.data.empty() || node.data.size() >= kMiniCutoff) continue;
        node.start_sector = std::uint32_t(mini_stream.size() / kMiniSectorSize);
        node.size = node.data.size();
        mini_stream.insert(mini_stream.end(), node.data.begin(), node.data.end());
        pad_to(mini_stream, kMiniSectorSize);
        const std::uint64_t count = cfb_detail::ceil_divide(node.data.size(), kMiniSectorSize);
        for (std::uint64_t i = 1; i <= count; ++i)
            mini_fat.push_back(i < count ? std::uint32_t(node.start_sector + i) : kCfbEndOfChain);
    }
    // Second pass: large streams take regular sectors in node order, ahead of the mini stream.
    for (CfbNode& node : nodes) {
        if (node.object_type != kCfbStream || node.data.size() < kMiniCutoff) continue;
        node.start_sector = write_sector_chain(node.data, file, fat);
        node.size = node.data.size();
    }
    // The mini stream is the root entry's stream, placed right after the large streams.
    nodes[0].start_sector = write_sector_chain(mini_stream, file, fat);
    nodes[0].size = mini_stream.size();

    HeaderFields header;
    std::vector<std::uint8_t> mini_fat_bytes;
    for (const std::uint32_t entry : mini_fat) append_u32(mini_fat_bytes, entry);
    while (mini_fat_bytes.size() % kSectorSize != 0) append_u32(mini_fat_bytes, kCfbFreeSector);
    header.first_mini_fat = write_sector_chain(mini_fat_bytes, file, fat);
    header.mini_fat_sectors = mini_fat_bytes.size() / kSectorSize;

    // Keys are computed once per node and shared by every sibling tree.
    std::vector<NameKey> keys;
    keys.reserve(nodes.size());
    for (const CfbNode& node : nodes) keys.push_back(name_key(node.name));
    // Each node's children go into a red-black tree in creation order, the root re-blackened after
    // each insert, and the final root becomes the parent's child link; a stream has no children
    // and keeps kCfbNoStream.
    for (CfbNode& parent : nodes) {
        std::uint32_t tree = kCfbNoStream;
        for (const std::uint32_t c : parent.children) {
            nodes[c].left = nodes[c].right = kCfbNoStream;
            nodes[c].colour = kRed;
            tree = build_cfb_directory_tree(tree, c, nodes, keys);
            nodes[tree].colour = kBlack;
        }
        parent.child = tree;
    }

    std::vector<std::uint8_t> directory;
    // Entries are written in node order, so entry n is node n.
    for (const CfbNode& node : nodes) {
        const auto entry = directory_entry(node);
        directory.insert(directory.end(), entry.begin(), entry.end());
    }
    pad_to(directory, kSectorSize);
    header.first_directory = write_sector_chain(directory, file, fat);

    // The FAT's sectors come last, right after the directory; fat.size() is the next sector
    // number.
    header.first_fat = fat.size();
    header.fat_sectors = fat_sectors;
    // The FAT's own sectors are marked, then the table is filled with free entries to whole
    // sectors.
    fat.insert(fat.end(), fat_sectors, kFatSectorMark);
    fat.resize(fat_sectors * kFatEntriesPerSector, kCfbFreeSector);
    // Appended after every other sector; write_header then fills the header sector in place.
    for (const std::uint32_t entry : fat) append_u32(file, entry);
    write_header(file, header);
    return file;
}

}  // namespace brevane
