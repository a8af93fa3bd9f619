/*
 * Checks open_cfb and the functions around it against containers laid out by hand with CfbImage.
 * The areas covered are header validation and its error texts, assembly of the FAT from the
 * header's DIFAT slots and a DIFAT chain, and chain following that cuts loops. Also covered are
 * sector reads that zero-fill what lies past the file, decoding of entry names, defaults for
 * cut-off entries, the mini stream, and listing and path lookup over sibling trees. A CfbReader
 * views the bytes it was opened on, so each test keeps the image alive for as long as the reader
 * is used. Most cases change one field of an image that otherwise opens, so each failure traces
 * back to that one field.
 */
#include <sys/mman.h>

#include <gtest/gtest.h>

#include <functional>

#include "cfb.h"
#include "cfb_image.h"
#include "reader.h"

namespace brevane {
namespace {

using testing::CfbImage;
using Entry = CfbImage::Entry;
constexpr std::uint32_t kEnd = CfbImage::kEnd;
constexpr std::uint32_t kFree = CfbImage::kFree;

// Folds both outcomes into one string, so a single EXPECT_EQ checks success and each error text.
std::string open_error(const std::vector<std::uint8_t>& bytes) {
    auto reader = open_cfb(bytes);
    return reader ? "opened" : reader.error();
}

// The reader views the bytes: they must outlive it.
CfbReader open_ok(std::vector<std::uint8_t>&& bytes) = delete;
// On failure the test is marked failed and an empty reader is returned, so the calling test
// continues and fails on its own checks.
CfbReader open_ok(const std::vector<std::uint8_t>& bytes) {
    auto reader = open_cfb(bytes);
    EXPECT_TRUE(reader) << reader.error();
    return reader ? std::move(*reader) : CfbReader{};
}

TEST(OpenCfb, RefusesWithItsEightTexts) {
    // Every case starts from a directory holding just the root, which opens, and applies one
    // change to it.
    const auto image = [](const std::function<void(CfbImage&)>& change) {
        CfbImage i = CfbImage::with_directory({CfbImage::root()});
        change(i);
        return i.bytes;
    };
    const auto valid = image([](CfbImage&) {});
    // Header offsets follow the CFB layout: 30 is the sector shift, 32 the mini sector shift, 76
    // the first DIFAT slot, and 48 the first directory sector. Byte 66 of the root's entry in
    // directory sector 1 is its type; setting it to storage leaves no type-5 entry.
    const struct {
        std::vector<std::uint8_t> bytes;
        std::string_view error, why;
    } cases[] = {
        {{}, "missing OLE2/CFB signature", "empty file"},
        {{valid.begin(), valid.begin() + 7}, "missing OLE2/CFB signature", "seven bytes of the signature"},
        {image([](CfbImage& i) { i.bytes[7] = 0xE0; }), "missing OLE2/CFB signature", "last signature byte wrong"},
        {{valid.begin(), valid.begin() + 511}, "file is shorter than a full OLE2/CFB header", "511 bytes"},
        {image([](CfbImage& i) { i.put16(30, 10); }), "unsupported CFB sector shift 10 (expected 9 or 12)",
         "sector shift 10"},
        {image([](CfbImage& i) { i.put16(32, 0xFFFF); }), "unsupported CFB mini sector shift 65535 (expected 6)",
         "mini sector shift prints unsigned"},
        {image([](CfbImage& i) { i.put32(76, kFree); }), "CFB container has no readable FAT",
         "no DIFAT entry and no DIFAT chain"},
        {image([](CfbImage& i) { i.put32(48, 0xFFFFFFFA); }), "CFB directory chain is unreadable",
         "first directory sector is not a sector"},
        {image([](CfbImage& i) { i.bytes[i.offset(1) + 66] = 1; }), "CFB directory has no root entry",
         "the only entry is a storage"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(open_error(c.bytes), c.error);
    }
    // The unchanged image opens, so each refusal above comes from its one change.
    EXPECT_EQ(open_error(valid), "opened");
}

TEST(OpenCfb, HeaderOnlyFileReadsDefaultsAndHasNoRoot) {
    CfbImage image(0);  // 512 bytes: the FAT sector and the directory lie past the end
    // The FAT and the directory both claim sector 0, which lies past the end. Reads there take
    // defaults, which leaves no type-5 entry.
    image.put32(76, 0);
    image.put32(48, 0);
    EXPECT_EQ(open_error(image.bytes), "CFB directory has no root entry");
}

// The sector count comes from the file's length alone; an untouched anonymous mapping
// stands in for a file of more than 2 GiB without using the memory.
TEST(OpenCfb, SectorCountLimit) {
    constexpr std::uint64_t kLimit = 0x400000;
    // One case sits at the limit and one just past it. (0x400000 + 1) * 512 bytes, header
    // included, is just over 2 GiB.
    for (const std::uint64_t sectors : {kLimit, kLimit + 1}) {
        const std::size_t size = (sectors + 1) * 512;
        // With MAP_NORESERVE and no writes past the frame, only the first pages get backed.
        // Anonymous pages read as zero, so the rest looks like zeroed sectors.
        void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        ASSERT_NE(map, MAP_FAILED);
        const CfbImage frame = CfbImage::with_directory({CfbImage::root()});
        auto* bytes = static_cast<std::uint8_t*>(map);
        std::copy(frame.bytes.begin(), frame.bytes.end(), bytes);
        auto reader = open_cfb({bytes, size});
        if (sectors == kLimit) {
            ASSERT_TRUE(reader) << reader.error();
            // The FAT is built from the FAT sectors listed, not from the file's length: one sector
            // of 4-byte entries gives 128.
            EXPECT_EQ(reader->fat.size(), 128u) << "one FAT sector listed";
        } else {
            ASSERT_FALSE(reader);
            EXPECT_EQ(reader.error(), "CFB container declares an implausible sector count");
        }
        munmap(map, size);
    }
}

TEST(OpenCfb, FatFromHeaderAndDifatChain) {
    {
        SCOPED_TRACE("a free DIFAT entry between two FAT sectors: both are used, in order");
        // Header DIFAT slot 0 names sector 0, slot 1 is free, and slot 2 names sector 2, whose
        // entries are 1000, 1001 and so on.
        CfbImage image = CfbImage::with_directory({CfbImage::root()}, 1);  // sectors 0 FAT, 1 directory, 2
        image.put32(76 + 4, kFree);
        image.put32(76 + 8, 2);
        for (std::uint32_t i = 0; i < 128; ++i) image.put32(image.offset(2) + 4 * i, 1000 + i);
        const CfbReader reader = open_ok(image.bytes);
        ASSERT_EQ(reader.fat.size(), 3u + 128) << "the sector count plus one sector of entries";
        // Entries 0 to 127 come from sector 0 and entries from 128 on come from sector 2; the free
        // slot between them is skipped. The 256 entries are cut to the file's 3 sectors plus 128.
        EXPECT_EQ(reader.fat[1], kEnd);
        EXPECT_EQ(reader.fat[128], 1000u);
        EXPECT_EQ(reader.fat[130], 1002u);
    }
    {
        SCOPED_TRACE("the DIFAT chain names the FAT sector and loops back to itself");
        CfbImage image = CfbImage::with_directory({CfbImage::root()}, 1);
        // The header's slots list no FAT. The DIFAT chain starts at sector 2 (offset 68), which
        // lists sector 0 in its sixth slot and names itself as the next DIFAT sector in its last
        // four bytes.
        image.put32(76, kFree);
        image.put32(68, 2);
        for (std::uint32_t i = 0; i < 127; ++i) image.put32(image.offset(2) + 4 * i, kFree);
        image.put32(image.offset(2) + 4 * 5, 0);
        image.put32(image.offset(2) + 508, 2);
        const CfbReader reader = open_ok(image.bytes);
        EXPECT_EQ(reader.fat[0], CfbImage::kFatSector);
        EXPECT_EQ(reader.fat.size(), 128u) << "one FAT sector found";
    }
    {
        SCOPED_TRACE("a DIFAT value is taken when the value itself lies in the file, even if its sector does not");
        CfbImage image = CfbImage::with_directory({CfbImage::root()}, 1);
        // The chain's sector 2 lists sector 99, beyond the file, then a free slot. The file is cut
        // 8 bytes into sector 2, so those two values are all it holds. Slot 0 of the header still
        // lists sector 0.
        image.put32(68, 2);
        image.put32(image.offset(2), 99);
        image.put32(image.offset(2) + 4, kFree);
        image.bytes.resize(image.offset(2) + 8);  // the rest of the DIFAT sector is cut off
        const CfbReader reader = open_ok(image.bytes);
        ASSERT_EQ(reader.fat.size(), 3u + 128) << "sector 99 contributes free entries up to the cap";
        EXPECT_EQ(reader.fat[128], kFree);
    }
}

TEST(FollowSectorChain, CutsLoopsAndStopsOutsideTheTable) {
    // Each index maps to the next sector, for example 8 -> 6 -> 7 -> 9 -> 0xFFFFFFFA. A plain
    // sector number outside the table is still added and then ends the chain, while 0xFFFFFFFA,
    // ENDOFCHAIN and FREESECT are never added.
    const std::vector<std::uint32_t> table = {1, kEnd, 2, 5, kFree, 3, 7, 9, 6, 0xFFFFFFFA};
    const struct {
        std::uint32_t start;
        std::vector<std::uint32_t> chain;
        std::string_view why;
    } cases[] = {
        {0, {0, 1}, "ends at ENDOFCHAIN"},
        {kEnd, {}, "a start that is no sector"},
        {0xFFFFFFFA, {}, "0xFFFFFFFA is no sector either"},
        {3, {3, 5}, "3 -> 5 -> 3 ends before the repeat"},
        {2, {2}, "a sector that names itself"},
        {8, {8, 6, 7, 9}, "ends at 0xFFFFFFFA"},
        {7, {7, 9}, "a stop value ends the chain"},
        {4, {4}, "FREESECT ends the chain"},
        {12, {12}, "a sector outside the table ends the chain as its last element"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(follow_sector_chain(table, c.start), c.chain);
    }
    std::vector<std::uint32_t> rho(1000);
    // Entries 0 to 998 each point to the next, and 999 points back to 400. That is a 400-sector
    // tail into a 600-sector loop; all 1000 sectors are visited once before the repeat is cut.
    for (std::uint32_t i = 0; i < rho.size(); ++i) rho[i] = i + 1 < rho.size() ? i + 1 : 400;
    EXPECT_EQ(follow_sector_chain(rho, 0).size(), 1000u) << "a long tail into a long loop";
}

TEST(ReadSectorStream, ChainsShortenAndZeroFill) {
    CfbImage image = CfbImage::with_directory({CfbImage::root()}, 4);  // data sectors 2..5
    // Each data sector is filled with its own number, so any byte read tells which sector it came
    // from.
    for (std::uint32_t s = 2; s < 6; ++s)
        for (std::uint32_t i = 0; i < 512; ++i) image.bytes[image.offset(s) + i] = std::uint8_t(s);
    // FAT links: 3 -> 5 -> 3 loops, 4 -> 40 leaves the file, and 2 -> 0xFFFFFFF9 lies outside the
    // table.
    image.fat(3, 5);
    image.fat(5, 3);
    image.fat(4, 40);          // sector 40 lies past the end of the file
    image.fat(2, 0xFFFFFFF9);  // the last sector number: its offset needs 64 bits
    const CfbReader reader = open_ok(image.bytes);

    // The requested size is only an upper bound; the result never exceeds what the chain's sectors
    // hold.
    auto looped = read_sector_stream(reader, 3, 5000);
    ASSERT_EQ(looped.size(), 1024u) << "the chain [3, 5] holds 1024 bytes";
    EXPECT_EQ(looped[0], 3);
    EXPECT_EQ(looped[1023], 5);

    auto past_end = read_sector_stream(reader, 4, 1000);
    ASSERT_EQ(past_end.size(), 1000u);
    EXPECT_EQ(past_end[511], 4);
    EXPECT_EQ(past_end[512], 0) << "sector 40 contributes zero bytes";

    // Sector 0xFFFFFFF9 would sit at (0xFFFFFFF9 + 1) * 512, past 32 bits. It reads as zeros
    // instead of landing on a sector inside the file.
    const auto last_sector = read_sector_stream(reader, 2, 1024);
    ASSERT_EQ(last_sector.size(), 1024u);
    EXPECT_EQ(last_sector[511], 2);
    EXPECT_EQ(last_sector[512], 0);

    EXPECT_EQ(read_sector_stream(reader, 3, 10).size(), 10u) << "a longer chain is cut at the size";
    EXPECT_TRUE(read_sector_stream(reader, 3, 0).empty());
    EXPECT_EQ(read_sector_stream(reader, 3, ~std::uint64_t(0)).size(), 1024u) << "a size of 2^64 - 1";
}

TEST(OpenCfb, EntryNames) {
    // Builds a root plus one entry whose name field holds `units` and whose length field, in bytes
    // with the terminator, is `length_field`.
    const auto name_of = [](const std::u16string& units, int length_field) {
        CfbImage image = CfbImage::with_directory({CfbImage::root(), {.name = units, .name_length = length_field}});
        return open_ok(image.bytes).entries.at(1).name;
    };
    const std::u16string letters = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefg";  // 32 units fill the field
    // The cases show the rule: length / 2 - 1 units, rounded down and capped at 31. So 5 gives 1
    // unit, 200 gives 31, and anything below 4 gives an empty name. Names are not cut at a zero
    // unit, unpaired surrogates are replaced instead of failing the entry, and the rest is
    // converted to UTF-8.
    const struct {
        std::u16string units;
        int length_field;
        std::string name, why;
    } cases[] = {
        {u"abc", 0, "", "length 0"},
        {u"abc", 2, "", "length 2"},
        {u"abc", 3, "", "length 3"},
        {u"abc", 4, "a", "length 4 gives one unit"},
        {u"abc", 5, "a", "length 5 gives one unit"},
        {letters, 62, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcd", "62 gives 30 units"},
        {letters, 63, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcd", "63 gives 30 units"},
        {letters, 64, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcde", "64 gives 31 units"},
        {letters, 200, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcde", "200 gives 31 units"},
        {std::u16string(u"a\0b", 3), 8, std::string("a\0b", 3), "a zero unit stays"},
        {u"\xD800z", 6, "\xEF\xBF\xBDz", "an unpaired high surrogate"},
        {u"z\xDC00", 6, "z\xEF\xBF\xBD", "an unpaired low surrogate"},
        {u"\xD83D\xDE00", 6, "\xF0\x9F\x98\x80", "a surrogate pair"},
        {u"\xE9t\xE9", 8, "\xC3\xA9t\xC3\xA9", "Latin-1 letters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(name_of(c.units, c.length_field), c.name);
    }
}

TEST(OpenCfb, FieldsPastTheEndTakeDefaults) {
    // Entry 1 ends 70 bytes in, halfway through its left link at offset 68. Fields whose bytes are
    // all present (the name and the type) are read, and every later field takes its default. Slots
    // 2 and 3, wholly missing, read as empty type-0 entries.
    CfbImage image = CfbImage::with_directory(
        {CfbImage::root(), {.name = u"cut", .type = 1, .child = 7, .left = 3, .right = 4, .start = 9, .size = 99}});
    image.bytes.resize(image.offset(1) + 128 + 70);  // entry 1 ends inside its left link
    const CfbReader reader = open_ok(image.bytes);
    ASSERT_EQ(reader.entries.size(), 4u) << "a whole directory sector of slots";
    const CfbDirEntry& e = reader.entries[1];
    EXPECT_EQ(e.name, "cut");
    EXPECT_EQ(e.object_type, 1);
    EXPECT_EQ(e.left, kFree);
    EXPECT_EQ(e.right, kFree);
    EXPECT_EQ(e.child, kFree);
    EXPECT_EQ(e.start_sector, kEnd);
    EXPECT_EQ(e.size, 0u);
    EXPECT_EQ(reader.entries[3].name, "");
    EXPECT_EQ(reader.entries[3].object_type, 0);
}

TEST(OpenCfb, RootIsTheLowestTypeFiveEntry) {
    // Entry 2 is the first type-5 entry. Entries 0 and 1 are not roots, and the later type-5 entry
    // 3 does not replace it.
    CfbImage image = CfbImage::with_directory(
        {{.name = u"x"}, {.name = u"y", .type = 1}, CfbImage::root(), {.name = u"second root", .type = 5}});
    EXPECT_EQ(open_ok(image.bytes).root, 2u);
}

// With 512-byte sectors only the low half of the size field counts; with 4096-byte sectors
// all of it, cut to the chain. The sector shift decides, whatever the major version says.
TEST(OpenCfb, SectorSizesAndStreamSizes) {
    for (const std::uint16_t shift : {std::uint16_t{9}, std::uint16_t{12}}) {
        for (const std::uint16_t major : {std::uint16_t{3}, std::uint16_t{4}}) {
            SCOPED_TRACE(std::to_string(shift) + " / version " + std::to_string(major));
            CfbImage image = CfbImage::with_directory(
                {CfbImage::root(1), {.name = u"big", .start = 2, .size = 0x0000000100000010}}, 1, shift);
            // Offset 26 is the major version. It is set against each shift to show that only the
            // shift matters.
            image.put16(26, major);
            image.put32(56, 0);  // every stream from regular sectors
            for (std::uint32_t i = 0; i < image.sector_size; ++i) image.bytes[image.offset(2) + i] = 0xAB;
            const CfbReader reader = open_ok(image.bytes);
            EXPECT_EQ(reader.sector_size, image.sector_size);
            const auto data = read_cfb_stream(reader, std::vector<std::string>{"big"});
            ASSERT_TRUE(data);
            EXPECT_EQ(data->size(), shift == 9 ? 16u : 4096u);
            EXPECT_EQ(reader.entries[1].size, shift == 9 ? 16u : 0x0000000100000010u);
            EXPECT_EQ(data->back(), 0xAB);
        }
    }
}

// Sector 2 holds the mini stream (the root's stream), sector 3 the mini FAT.
CfbImage mini_stream_image(std::uint32_t cutoff) {
    // The root's stream is 192 bytes, three 64-byte mini sectors, held in sector 2; "small" starts
    // at mini sector 0.
    CfbImage image = CfbImage::with_directory({{.name = u"Root Entry", .type = 5, .child = 1, .start = 2, .size = 192},
                                               {.name = u"small", .start = 0, .size = 100}},
                                              2);
    // Offset 56 is the cutoff: streams shorter than it come from the mini stream. Offset 60 starts
    // the mini FAT at sector 3, which chain() closes in the FAT.
    image.put32(56, cutoff);
    image.put32(60, 3);
    image.chain({3});
    for (std::uint32_t i = 0; i < 128; ++i) image.put32(image.offset(3) + 4 * i, kFree);
    image.put32(image.offset(3), 2);  // mini sector 0 -> 2 -> end; mini sector 1 is skipped
    image.put32(image.offset(3) + 8, kEnd);
    // Byte i of sector 2 is i / 64 + 1, so mini sector k reads as k + 1. Bytes from 192 on hold 4
    // to 8 but lie past the root's size.
    for (std::uint32_t i = 0; i < 512; ++i) image.bytes[image.offset(2) + i] = std::uint8_t(i / 64 + 1);
    return image;
}

TEST(ReadEntryStream, MiniStreamAndCutoff) {
    const CfbImage mini_image = mini_stream_image(4096);  // the reader views these bytes
    const CfbReader mini = open_ok(mini_image.bytes);
    // The mini stream is cut to the root's 192 bytes, not its 512-byte sector. The mini FAT is the
    // whole of sector 3, 128 entries.
    EXPECT_EQ(mini.mini_stream.size(), 192u);
    EXPECT_EQ(mini.mini_fat.size(), 128u);
    auto small = read_cfb_stream(mini, std::vector<std::string>{"small"});
    ASSERT_TRUE(small);
    ASSERT_EQ(small->size(), 100u);
    EXPECT_EQ((*small)[0], 1);
    EXPECT_EQ((*small)[64], 3) << "mini sector 2 follows mini sector 0";
    EXPECT_EQ(entry_stream_length(mini, mini.entries[1]), 100u);

    const CfbImage regular_image = mini_stream_image(0);
    const CfbReader regular = open_ok(regular_image.bytes);
    auto whole = read_cfb_stream(regular, std::vector<std::string>{"small"});
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size(), 100u);
    // The first byte is the low byte of the FAT's first entry, the marker that flags sector 0 as a
    // FAT sector.
    EXPECT_EQ((*whole)[0], 0xFD) << "cutoff 0: read from regular sector 0, the FAT";
}

TEST(ReadEntryStream, MiniSectorsPastTheMiniStreamAreZero) {
    CfbImage image = mini_stream_image(4096);
    // Offset 116 of entry 1 is its start sector, moved here to mini sector 2. Mini FAT entry 2 now
    // leads to 7, and entry 7 ends the chain.
    image.put32(image.offset(1) + 128 + 116, 2);  // start at mini sector 2, the mini stream's last
    image.put32(image.offset(3) + 8, 7);          // then mini sector 7, beyond the mini stream
    image.put32(image.offset(3) + 28, kEnd);
    const CfbReader reader = open_ok(image.bytes);
    auto data = read_entry_stream(reader, reader.entries[1]);
    ASSERT_EQ(data.size(), 100u);
    // Mini sector 2 gives 64 bytes of 3. Mini sector 7 would start at byte 448, past the 192-byte
    // mini stream, so the other 36 bytes are zero even though sector 2 holds data there.
    EXPECT_EQ(data[63], 3);
    EXPECT_EQ(data[64], 0);
}

// Root children: "b" storage (1) with left 2 and right 3; entries 2..6 hang below.
std::vector<Entry> listing_directory() {
    // Sibling links under the root: 1 has left 2 and right 3, 2 has left 4, 3 has right 5, 4 has
    // right 6, and 6 leads back to 1. Entry 7 is the only child of storage 1.
    return {
        CfbImage::root(1),
        {.name = u"b", .type = 1, .child = 7, .left = 2, .right = 3},
        {.name = u"__recip_version1.0_#00000001", .type = 1, .left = 4},
        {.name = u"B", .right = 5},
        {.name = u"__recip_version1.0_#00000000", .type = 1, .right = 6},
        {.name = u"b", .type = 2},
        {.name = u"\xE9", .type = 0, .left = 1},  // left link back to an ancestor
        {.name = u"__properties_version1.0", .start = 0, .size = 0},
    };
}

TEST(ListCfbStorage, OrderAndTraversal) {
    const CfbImage image = CfbImage::with_directory(listing_directory());
    const CfbReader reader = open_ok(image.bytes);
    EXPECT_EQ(storage_children(reader.entries, 0), (std::vector<std::uint32_t>{1, 3, 5, 2, 4, 6}))
        << "entry, right subtree, left subtree; the loop back to 1 is cut";
    EXPECT_TRUE(storage_children(reader.entries, 99).empty());
    // The listing does not keep traversal order. As the expected list shows, it is sorted by the
    // names' UTF-8 bytes, and for the two entries named "b" the stream comes before the storage.
    const auto root = list_cfb_storage(reader, {});
    ASSERT_TRUE(root);
    const std::vector<StorageEntry> expected = {
        {"B", false},
        {"__recip_version1.0_#00000000", true},
        {"__recip_version1.0_#00000001", true},
        {"b", false},
        {"b", true},
        {"\xC3\xA9", false},
    };
    EXPECT_EQ(*root, expected);
}

TEST(ResolvePath, Cases) {
    const CfbImage image = CfbImage::with_directory(listing_directory());
    const CfbReader reader = open_ok(image.bytes);
    using Path = std::vector<std::string>;
    // Lookups match ASCII letters without regard to case but nothing beyond ASCII, and they never
    // match a type-0 entry. They pick a storage to list or a stream to read by what the caller
    // asks for, so one name can resolve both ways.
    const struct {
        Path path;
        bool lists, reads;
        std::string_view why;
    } cases[] = {
        {{}, true, false, "the empty path lists the root and reads nothing"},
        {{"B"}, true, true, "either case finds the storage b and the stream B"},
        {{"b", "__PROPERTIES_VERSION1.0"}, false, true, "ASCII capitals match"},
        {{"__RECIP_VERSION1.0_#00000000"}, true, false, "a storage"},
        {{"b"}, true, true, "a storage and a stream of one name"},
        {{"\xC3\x89"}, false, false, "capital E acute does not match small e acute"},
        {{"\xC3\xA9"}, false, false, "type 0 matches no lookup"},
        {{"missing", "x"}, false, false, "a missing storage"},
        {{"b", "__properties_version1.0", "x"}, false, false, "below a stream"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(list_cfb_storage(reader, c.path).has_value(), c.lists);
        EXPECT_EQ(read_cfb_stream(reader, c.path).has_value(), c.reads);
    }
}

TEST(ResolvePath, FirstMatchInTraversalOrder) {
    // root -> 1 "x" storage with left 2 "X" storage and right 3 "x" storage
    const CfbImage image = CfbImage::with_directory({
        CfbImage::root(1),
        {.name = u"x", .type = 1, .child = 4, .left = 2, .right = 3},
        {.name = u"X", .type = 1, .child = 5},
        {.name = u"x", .type = 1, .child = 6},
        {.name = u"one"},
        {.name = u"two"},
        {.name = u"three"},
    });
    const CfbReader reader = open_ok(image.bytes);
    // Traversal visits 1, then 3, then 2. "X" matches entry 1 before the exact-case entry 2, so
    // the listing is entry 1's child "one".
    EXPECT_EQ(list_cfb_storage(reader, std::vector<std::string>{"X"}), (std::vector<StorageEntry>{{"one", false}}));
}

// Storages that share the tails of one sibling chain: past the index budget the reader
// searches the trees directly and still finds what the index would.
TEST(ResolvePath, SharedTreesBeyondTheIndex) {
    constexpr std::uint32_t kStorages = 700;
    std::vector<Entry> entries = {CfbImage::root(1)};
    // Storage i has i + 1 as both its child and its right sibling, so every storage's child tree
    // is the tail of one long chain starting right after it.
    for (std::uint32_t i = 1; i <= kStorages; ++i) {
        std::u16string name = u"s";
        for (char c : std::to_string(i)) name.push_back(char16_t(c));
        entries.push_back({.name = name, .type = 1, .child = i + 1, .right = i + 1});
    }
    entries.back().child = entries.back().right = kFree;
    const CfbImage image = CfbImage::with_directory(entries, 0, 12);
    const CfbReader reader = open_ok(image.bytes);
    // Entry 699 lies past the index budget, so lookups through it use the direct tree search.
    EXPECT_FALSE(reader.child_index.is_indexed[kStorages - 1]);
    // Each step is found in the previous storage's child chain: s2 first, then s600 and S699
    // further right, the last matched without regard to case. s700 has no children, so its listing
    // is empty.
    const std::vector<std::string> path = {"s1", "s2", "s600", "S699", "s700"};
    const auto listing = list_cfb_storage(reader, path);
    ASSERT_TRUE(listing);
    EXPECT_TRUE(listing->empty());
    // s599 lies before s600 in the chain, so it is not a descendant of s600.
    EXPECT_FALSE(list_cfb_storage(reader, std::vector<std::string>{"s600", "s599"}));
}

}  // namespace
}  // namespace brevane
