// Opening a container: header checks, the FAT through the header and DIFAT chain, the
// directory, the mini FAT and the mini stream; and reading sector chains.
#include "reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

#include "ascii.h"
#include "byte_reader.h"
#include "bytes.h"
#include "cfb.h"
#include "format.h"
#include "utf8.h"

namespace brevane {
namespace {

using namespace cfb_detail;

// open_cfb rejects files whose computed sector count exceeds this, which also bounds the FAT it
// reads and the visited set of the DIFAT walk.
constexpr std::uint64_t kMaxSectorCount = 0x400000;
// Cap on directory entries: read_directory stops there, and open_cfb turns it into the directory
// chain's sector limit (65,536 × 128 / 512 = 16,384 sectors with 512-byte sectors, 2,048 with
// 4,096-byte ones).
constexpr std::uint64_t kMaxDirEntries = 65'536;
// Mini sectors are always 64 bytes here, since open_cfb accepts only mini sector shift 6.
constexpr std::uint64_t kMiniSectorSize = 64;

// Any value above kCfbMaxRegularSector ends a chain, whatever marker it is; chain_length,
// bounded_chain and list_fat_sectors all stop on it.
bool is_chain_end(std::uint32_t v) { return v > kCfbMaxRegularSector; }

// A sector outside the table ends its chain as the chain's last element.
std::uint32_t next_in_chain(std::span<const std::uint32_t> table, std::uint32_t v) {
    return v < table.size() ? table[v] : kCfbEndOfChain;
}

// Clamps to the maximum instead of wrapping, so a huge sector count times the unit still compares
// correctly against a stream size; e.g. 2^40 × 2^30 gives UINT64_MAX.
std::uint64_t saturating_multiply(std::uint64_t a, std::uint64_t b) {
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) return std::numeric_limits<std::uint64_t>::max();
    return a * b;
}

// The number of sectors of the chain from `start` (each sector once), counting no further
// than `limit`. Brent's cycle detection keeps this O(1) in memory and linear in the part
// of the chain it looks at: it notices a loop of total length M before the hare has made
// 3M steps, so a hare that gets that far unopposed proves the chain is at least `limit` long.
std::uint64_t chain_length(std::span<const std::uint32_t> table, std::uint32_t start, std::uint64_t limit) {
    // A zero limit, or a start that is already a marker, is an empty chain.
    if (limit == 0 || is_chain_end(start)) return 0;
    // The step budget is 3·limit + 3, per the bound above; for huge limits such as
    // follow_sector_chain's UINT64_MAX that product would overflow, so the budget becomes the
    // maximum.
    const std::uint64_t max_steps = limit > std::numeric_limits<std::uint64_t>::max() / 4
                                        ? std::numeric_limits<std::uint64_t>::max()
                                        : 3 * limit + 3;
    // hare_index counts chain elements reached (start is element 0); loop_length counts hare steps
    // since the tortoise last jumped; power is the current window size.
    std::uint64_t power = 1, loop_length = 1, hare_index = 1;
    std::uint32_t tortoise = start, hare = next_in_chain(table, start);
    // Ends on a marker (a finite chain) or when the hare meets the tortoise (a loop of loop_length
    // sectors).
    while (!is_chain_end(hare) && hare != tortoise) {
        // The budget ran out with no end and no loop found, so the chain is at least `limit` long.
        if (hare_index >= max_steps) return limit;
        // Each time the window fills, the tortoise jumps to the hare and the window doubles.
        if (power == loop_length) {
            tortoise = hare;
            power *= 2;
            loop_length = 0;
        }
        hare = next_in_chain(table, hare);
        ++loop_length;
        ++hare_index;
    }
    // Finite chain: hare_index is its sector count. E.g. 5 → 6 → end: hare 6 at index 1, then end
    // at index 2, giving 2.
    if (is_chain_end(hare)) return std::min(hare_index, limit);
    // With b started loop_length ahead of a, both step together and meet at the loop's first
    // sector after loop_start steps, the length of the tail before the loop.
    std::uint32_t a = start, b = start;
    for (std::uint64_t i = 0; i < loop_length; ++i) b = next_in_chain(table, b);
    std::uint64_t loop_start = 0;
    while (a != b) {
        a = next_in_chain(table, a);
        b = next_in_chain(table, b);
        ++loop_start;
    }
    // The tail plus one pass round the loop; e.g. 3 → 4 → 3 gives loop_length 2 and loop_start 0,
    // so 2.
    return std::min(loop_start + loop_length, limit);
}

// Where the sectors of a chain live: sector s starts at (s + first) * unit of `bytes`.
struct SectorSource {
    // read_chain seeks on a copy of this reader for each sector, so the source itself is never
    // moved.
    ByteReader bytes;
    // Sector size in bytes: reader.sector_size for regular sectors, 64 for mini sectors.
    std::uint64_t unit = 0;
    std::uint64_t first = 0;  // 1 for regular sectors (the header takes the first), 0 for mini sectors
};

// The declared size cut to the chain's sectors times unit; chain_length is capped at ceil(size /
// unit), so a longer chain costs no more. E.g. size 1,000, unit 512 and a one-sector chain give
// min(512, 1,000) = 512.
std::uint64_t chain_stream_length(std::span<const std::uint32_t> table, std::uint32_t start, std::uint64_t size,
                                  std::uint64_t unit) {
    const std::uint64_t sectors = chain_length(table, start, cfb_detail::ceil_divide(size, unit));
    return std::min(saturating_multiply(sectors, unit), size);
}

// At most `size` bytes from the chain's sectors in order; what lies past the source's end
// reads as zero bytes.
std::vector<std::uint8_t> read_chain(std::span<const std::uint32_t> table, std::uint32_t start, std::uint64_t size,
                                     const SectorSource& source) {
    // The length is fixed first, so out is allocated once and the walk below stays within the
    // sectors the chain was found to have.
    const std::uint64_t length = chain_stream_length(table, start, size, source.unit);
    std::vector<std::uint8_t> out(length);
    std::uint64_t done = 0;
    for (std::uint32_t s = start; done < length; s = next_in_chain(table, s)) {
        // The last sector gives only the remainder, e.g. 100 of its 512 bytes when length is 612.
        const std::uint64_t take = std::min(source.unit, length - done);
        ByteReader sector = source.bytes;
        // When the seek fails this slice stays zero; a sector cut short by the end of the data
        // copies what remains and zeros the rest.
        if (sector.seek((std::uint64_t(s) + source.first) * source.unit)) {
            const auto present = sector.take(std::min(take, sector.remaining()));
            std::ranges::copy(present, out.begin() + static_cast<std::ptrdiff_t>(done));
        }
        // done advances by the full slice even when nothing was copied, so later sectors keep
        // their offsets.
        done += take;
    }
    return out;
}

// The name field is 64 bytes of UTF-16LE followed by its length in bytes, terminator included; a
// length under 4 (no character before the terminator) or an unreadable field gives an empty name.
std::string decode_entry_name(const ByteReader& file, std::uint64_t entry) {
    ByteReader r = file.sub(entry + kEntryName, kEntryNameSize + 2);
    const auto field = r.take(kEntryNameSize);
    const std::uint16_t length = r.u16le();
    if (r.failed || length < 4) return {};
    // The length is capped at the field size and turned into units without the terminator: length
    // 10 gives 4 units, and any length over 64 gives 31.
    const std::size_t units = std::min<std::size_t>(length, kEntryNameSize) / 2 - 1;
    std::string name;
    append_utf16le(name, as_text(field.first(2 * units)));
    return name;
}

// A field that lies wholly or partly past the end of the file keeps its default.
CfbDirEntry decode_entry(const ByteReader& file, std::uint64_t e, std::uint32_t sector_size) {
    CfbDirEntry entry;
    entry.name = decode_entry_name(file, e);
    entry.object_type = file.u8_at(e + kEntryObjectType).value_or(entry.object_type);
    entry.left = file.u32le_at(e + kEntryLeftSibling).value_or(entry.left);
    entry.right = file.u32le_at(e + kEntryRightSibling).value_or(entry.right);
    entry.child = file.u32le_at(e + kEntryChild).value_or(entry.child);
    entry.start_sector = file.u32le_at(e + kEntryStartSector).value_or(entry.start_sector);
    entry.size = file.u64le_at(e + kEntryStreamSize).value_or(entry.size);
    // With 512-byte sectors only the low 32 bits of the size count, so the high half is dropped.
    if (sector_size == 512) entry.size &= 0xFFFFFFFF;
    return entry;
}

// The FAT sectors named by the header and the DIFAT chain, no more than `wanted`.
std::vector<std::uint32_t> list_fat_sectors(const ByteReader& file, std::uint32_t sector_size,
                                            std::uint64_t sector_count, std::uint64_t wanted) {
    // The header's 109 slots come first, then each DIFAT sector's entries in chain order; marker
    // values are skipped.
    std::vector<std::uint32_t> sectors;
    const auto take = [&](std::uint32_t v) {
        if (!is_chain_end(v) && sectors.size() < wanted) sectors.push_back(v);
    };
    for (std::uint64_t i = 0; i < kHeaderDifatEntries; ++i)
        take(file.u32le_at(kHeaderDifat + 4 * i).value_or(kCfbFreeSector));

    // A DIFAT sector holds sector_size / 4 − 1 FAT sector numbers and ends in the link to the next
    // DIFAT sector: 127 numbers with 512-byte sectors.
    const std::uint64_t per_sector = sector_size / 4 - 1;
    // visited ends a DIFAT chain that loops back on itself.
    std::vector<bool> visited(sector_count);
    std::uint32_t d = file.u32le_at(kHeaderFirstDifatSector).value_or(kCfbEndOfChain);
    // A sector at or beyond the sector count lies past the end: nothing to take, no next field.
    while (!is_chain_end(d) && d < sector_count && !visited[d] && sectors.size() < wanted) {
        visited[d] = true;
        // Sector d starts after the header's sector, hence d + 1.
        const std::uint64_t base = (std::uint64_t(d) + 1) * sector_size;
        for (std::uint64_t i = 0; i < per_sector; ++i)
            if (const auto v = file.u32le_at(base + 4 * i)) take(*v);
        const auto next = file.u32le_at(base + 4 * per_sector);
        // An unreadable link ends the walk with what was gathered so far.
        if (!next) break;
        d = *next;
    }
    return sectors;
}

// Every sector of the list contributes its sector_size / 4 entries, up to `cap` entries.
std::vector<std::uint32_t> read_table(const ByteReader& file, std::uint32_t sector_size,
                                      std::span<const std::uint32_t> sectors, std::uint64_t cap) {
    // Entries that cannot be read become kCfbFreeSector, so a listed sector past the end of the
    // file still yields its entries.
    std::vector<std::uint32_t> table;
    const std::uint64_t per_sector = sector_size / 4;
    // The reserve is bounded by both cap and the listed sectors, since the mini FAT call passes
    // the maximum as cap.
    table.reserve(std::min<std::uint64_t>(cap, saturating_multiply(sectors.size(), per_sector)));
    for (const std::uint32_t s : sectors) {
        const std::uint64_t base = (std::uint64_t(s) + 1) * sector_size;
        for (std::uint64_t i = 0; i < per_sector && table.size() < cap; ++i)
            table.push_back(file.u32le_at(base + 4 * i).value_or(kCfbFreeSector));
        if (table.size() >= cap) break;
    }
    return table;
}

std::vector<CfbDirEntry> read_directory(const ByteReader& file, std::uint32_t sector_size,
                                        std::span<const std::uint32_t> chain) {
    std::vector<CfbDirEntry> entries;
    // 4 entries per 512-byte sector and 32 per 4,096-byte sector; slots past the end of the file
    // decode with default fields.
    const std::uint64_t per_sector = sector_size / kDirEntrySize;
    for (const std::uint32_t s : chain) {
        const std::uint64_t base = (std::uint64_t(s) + 1) * sector_size;
        for (std::uint64_t slot = 0; slot < per_sector && entries.size() < kMaxDirEntries; ++slot)
            entries.push_back(decode_entry(file, base + kDirEntrySize * slot, sector_size));
    }
    return entries;
}

std::vector<std::uint32_t> bounded_chain(std::span<const std::uint32_t> table, std::uint32_t start,
                                         std::uint64_t limit) {
    // chain_length sizes the vector first, so a looping chain is cut before its repeat and the
    // walk below needs no cycle check.
    std::vector<std::uint32_t> chain(chain_length(table, start, limit));
    std::uint32_t v = start;
    for (auto& s : chain) {
        s = v;
        v = next_in_chain(table, v);
    }
    return chain;
}

bool is_in_mini_stream(const CfbReader& reader, const CfbDirEntry& entry) {
    // The root's own stream is the mini stream and stays in regular sectors; another entry lives
    // in the mini stream only when smaller than the header's cutoff, so a cutoff of 0 sends every
    // entry to regular sectors.
    return entry.object_type != kCfbRootStorage && entry.size < reader.mini_cutoff;
}

}  // namespace

std::vector<std::uint32_t> follow_sector_chain(std::span<const std::uint32_t> table, std::uint32_t start) {
    // No limit: only loop detection and chain markers end the chain.
    return bounded_chain(table, start, std::numeric_limits<std::uint64_t>::max());
}

std::vector<std::uint8_t> read_sector_stream(const CfbReader& reader, std::uint32_t start, std::uint64_t size) {
    // first = 1 skips the header sector.
    return read_chain(reader.fat, start, size, {ByteReader{reader.data}, reader.sector_size, 1});
}

std::vector<std::uint8_t> read_entry_stream(const CfbReader& reader, const CfbDirEntry& entry) {
    // Mini sector numbers index the mini stream read at open, which has no header, hence first =
    // 0.
    if (!is_in_mini_stream(reader, entry)) return read_sector_stream(reader, entry.start_sector, entry.size);
    return read_chain(reader.mini_fat, entry.start_sector, entry.size,
                      {ByteReader{reader.mini_stream}, kMiniSectorSize, 0});
}

std::uint64_t entry_stream_length(const CfbReader& reader, const CfbDirEntry& entry) {
    if (!is_in_mini_stream(reader, entry))
        return chain_stream_length(reader.fat, entry.start_sector, entry.size, reader.sector_size);
    return chain_stream_length(reader.mini_fat, entry.start_sector, entry.size, kMiniSectorSize);
}

std::expected<CfbReader, std::string> open_cfb(std::span<const std::uint8_t> file) {
    const ByteReader bytes{file};
    // The signature is checked first, then a full 512-byte header is required.
    if (!std::ranges::equal(bytes.sub(kHeaderSignature, kCfbSignature.size()).bytes, kCfbSignature))
        return std::unexpected("missing OLE2/CFB signature");
    const ByteReader header = bytes.sub(0, kHeaderSize);
    if (header.failed) return std::unexpected("file is shorter than a full OLE2/CFB header");

    const std::uint16_t sector_shift = header.u16le_at(kHeaderSectorShift).value_or(0);
    const std::uint16_t mini_sector_shift = header.u16le_at(kHeaderMiniSectorShift).value_or(0);
    // Only 512- and 4,096-byte sectors are accepted.
    if (sector_shift != 9 && sector_shift != 12)
        return std::unexpected("unsupported CFB sector shift " + to_decimal(sector_shift) + " (expected 9 or 12)");
    if (mini_sector_shift != 6)
        return std::unexpected("unsupported CFB mini sector shift " + to_decimal(mini_sector_shift) + " (expected 6)");

    CfbReader reader;
    reader.data = file;
    reader.sector_size = std::uint32_t(1) << sector_shift;
    // Sectors after the header sector, a partial last one included: e.g. 1,600 bytes with 512-byte
    // sectors give ceil(1,088 / 512) = 3.
    const std::uint64_t sector_count =
        file.size() <= reader.sector_size
            ? 0
            : cfb_detail::ceil_divide(file.size() - reader.sector_size, reader.sector_size);
    if (sector_count > kMaxSectorCount) return std::unexpected("CFB container declares an implausible sector count");

    // FAT entries to read: one per sector (at least one) plus a sector's worth more; e.g. 3
    // sectors of 512 give 3 + 128 = 131 entries, so at most ceil(131 / 128) = 2 FAT sectors are
    // listed.
    const std::uint64_t fat_cap = std::max<std::uint64_t>(sector_count, 1) + reader.sector_size / 4;
    const auto fat_sectors =
        list_fat_sectors(bytes, reader.sector_size, sector_count, ceil_divide(fat_cap, reader.sector_size / 4));
    reader.fat = read_table(bytes, reader.sector_size, fat_sectors, fat_cap);
    // read_table yields entries even for unreadable sectors, so this is empty only when no FAT
    // sector was listed at all.
    if (reader.fat.empty()) return std::unexpected("CFB container has no readable FAT");

    const std::uint64_t directory_sectors = kMaxDirEntries * kDirEntrySize / reader.sector_size;
    const std::uint32_t first_directory = header.u32le_at(kHeaderFirstDirectorySector).value_or(kCfbEndOfChain);
    // bounded_chain stops after directory_sectors sectors, so read_directory is offered no more
    // than kMaxDirEntries entries' worth.
    const auto directory_chain = bounded_chain(reader.fat, first_directory, directory_sectors);
    if (directory_chain.empty()) return std::unexpected("CFB directory chain is unreadable");
    reader.entries = read_directory(bytes, reader.sector_size, directory_chain);

    // The first entry typed as root storage is taken, wherever it lies in the directory.
    const auto root = std::find_if(reader.entries.begin(), reader.entries.end(),
                                   [](const CfbDirEntry& e) { return e.object_type == kCfbRootStorage; });
    if (root == reader.entries.end()) return std::unexpected("CFB directory has no root entry");
    reader.root = std::uint32_t(root - reader.entries.begin());

    // A cutoff that cannot be read is 0, which keeps every stream out of the mini stream.
    reader.mini_cutoff = header.u32le_at(kHeaderMiniStreamCutoff).value_or(0);
    const std::uint32_t first_mini_fat = header.u32le_at(kHeaderFirstMiniFatSector).value_or(kCfbEndOfChain);
    // Only loop detection bounds the mini FAT chain, and read_table keeps every entry of it.
    const auto mini_fat_chain = follow_sector_chain(reader.fat, first_mini_fat);
    reader.mini_fat = read_table(bytes, reader.sector_size, mini_fat_chain, std::numeric_limits<std::uint64_t>::max());
    // The root's stream is read once here, so later mini-stream reads index into memory instead of
    // the file.
    reader.mini_stream = read_sector_stream(reader, root->start_sector, root->size);
    reader.child_index = cfb_detail::build_child_index(reader.entries);
    return reader;
}

}  // namespace brevane
