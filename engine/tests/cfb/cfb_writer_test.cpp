/*
 * Checks what build_cfb writes. The simplest layouts are compared byte for byte against images
 * laid out with CfbImage; the rest are checked by reading raw directory fields or by opening the
 * result with open_cfb. Covered are the mini stream cutoff, empty streams, storages implied by
 * paths, the shape and colours of sibling trees, and name lengths in UTF-16 units. Also covered
 * are the largest layout whose FAT fits the header's 109 slots, the exception on an empty path,
 * and random round trips. Streams are added by moving the builder through add_cfb_stream and are
 * finished with build_cfb.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <stdexcept>

#include "cfb.h"
#include "cfb_image.h"
#include "unicode.h"
#include "writer.h"

namespace brevane {
namespace {

using testing::CfbImage;
constexpr std::uint32_t kEnd = CfbImage::kEnd;
constexpr std::uint32_t kFree = CfbImage::kFree;
// These are the values of a directory entry's colour byte, at offset 67.
constexpr std::uint8_t kRed = 0, kBlack = 1;

using Path = std::vector<std::string>;

std::vector<std::uint8_t> build(const std::vector<std::pair<Path, std::vector<std::uint8_t>>>& items) {
    CfbBuilder builder;
    for (const auto& [path, data] : items) builder = add_cfb_stream(std::move(builder), path, data);
    auto file = build_cfb(std::move(builder));
    EXPECT_TRUE(file) << file.error();
    // A failed build is reported here and yields an empty vector, on which the layout comparisons
    // then fail.
    return file ? *file : std::vector<std::uint8_t>{};
}

// Produces counting bytes from `first`, wrapping past 255: bytes_of(3) is 1, 2, 3, and with 4095
// bytes the last is (1 + 4094) mod 256.
std::vector<std::uint8_t> bytes_of(std::size_t n, std::uint8_t first = 1) {
    std::vector<std::uint8_t> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = std::uint8_t(first + i);
    return out;
}

std::uint32_t u32_at(const std::vector<std::uint8_t>& file, std::uint64_t at) {
    // Reads little-endian. The top byte is shifted as a uint32, so values of 0x80 and above do not
    // overflow a signed int.
    return std::uint32_t(file[at] | file[at + 1] << 8 | file[at + 2] << 16) | std::uint32_t(file[at + 3]) << 24;
}

// A directory entry of the written file: sector `s`, slot `slot`.
struct WrittenEntry {
    std::uint32_t left, right, child, start;
    std::uint8_t colour;
};
WrittenEntry entry_at(const std::vector<std::uint8_t>& file, std::uint32_t sector, std::uint32_t slot) {
    // The header takes the first 512 bytes, so sector s starts at (s + 1) * 512 and holds four
    // 128-byte entries; only 512-byte sectors are handled. The fields read are colour at 67, left,
    // right and child at 68, 72 and 76, and start sector at 116.
    const std::uint64_t at = (std::uint64_t(sector) + 1) * 512 + 128 * slot;
    return {u32_at(file, at + 68), u32_at(file, at + 72), u32_at(file, at + 76), u32_at(file, at + 116), file[at + 67]};
}

TEST(BuildCfb, EmptyBuilderLayout) {
    CfbImage want(2);  // sector 0 the directory, sector 1 the FAT
    // Header offset 44 is the FAT sector count and 48 the first directory sector. The FAT's only
    // chain is the directory's, ended at once, and the root is black with no child and no stream.
    want.put32(44, 1);
    want.put32(48, 0);
    want.add_fat_sector(1);
    want.fat(0, kEnd);
    want.entry(0, 0, {.name = u"Root Entry", .type = 5, .colour = kBlack});
    EXPECT_EQ(build({}), want.bytes);
}

TEST(BuildCfb, OneSmallStreamLayout) {
    const auto data = bytes_of(32);
    CfbImage want(4);  // mini stream, mini FAT, directory, FAT
    // Root size 64 is the 32-byte stream rounded up to one mini sector. Offsets 60 and 64 give the
    // mini FAT's start and sector count, and each of sectors 0 to 2 is a one-sector chain.
    want.put32(44, 1);
    want.put32(48, 2);
    want.put32(60, 1);
    want.put32(64, 1);
    want.add_fat_sector(3);
    want.chain({0});
    want.chain({1});
    want.chain({2});
    std::copy(data.begin(), data.end(), want.bytes.begin() + static_cast<std::ptrdiff_t>(want.offset(0)));
    // The mini FAT holds one chain of one mini sector; the rest of its 128 slots are free.
    for (std::uint32_t i = 0; i < 128; ++i) want.put32(want.offset(1) + 4 * i, i == 0 ? kEnd : kFree);
    want.entry(2, 0, {.name = u"Root Entry", .type = 5, .child = 1, .start = 0, .size = 64, .colour = kBlack});
    want.entry(2, 1, {.name = u"__properties_version1.0", .start = 0, .size = 32, .colour = kBlack});
    EXPECT_EQ(build({{{"__properties_version1.0"}, data}}), want.bytes);
}

TEST(BuildCfb, MiniStreamCutoff) {
    {
        SCOPED_TRACE("4095 bytes: 64 mini sectors, the last with 63 bytes and a zero byte");
        const auto file = build({{{"s"}, bytes_of(4095)}});
        // The file is the header, 8 sectors of mini stream (64 mini sectors of 64 bytes), the mini
        // FAT, the directory and the FAT.
        ASSERT_EQ(file.size(), 512u * (1 + 8 + 1 + 1 + 1));
        EXPECT_EQ(file[512 + 4094], std::uint8_t(1 + 4094));
        EXPECT_EQ(file[512 + 4095], 0);
        const auto reader = open_cfb(file);
        ASSERT_TRUE(reader);
        // The root's size is the mini stream rounded to whole mini sectors, 4096, although the
        // stream is 4095 bytes. Mini sectors chain 0 -> 1 -> ... -> 63.
        EXPECT_EQ(reader->entries[0].size, 4096u);
        EXPECT_EQ(reader->mini_fat[62], 63u);
        EXPECT_EQ(reader->mini_fat[63], kEnd);
        EXPECT_EQ(reader->mini_fat[64], kFree);
    }
    {
        SCOPED_TRACE("4096 bytes: 8 regular sectors and no mini stream");
        const auto file = build({{{"s"}, bytes_of(4096)}});
        // At the cutoff the stream takes 8 regular sectors. The directory follows at sector 8 and
        // the FAT at 9, with neither a mini stream nor a mini FAT.
        ASSERT_EQ(file.size(), 512u * (1 + 8 + 1 + 1));
        EXPECT_EQ(u32_at(file, 60), kEnd) << "no mini FAT";
        EXPECT_EQ(entry_at(file, 8, 0).start, kEnd) << "the root has no mini stream";
        EXPECT_EQ(entry_at(file, 8, 1).start, 0u);
        EXPECT_EQ(file[512 + 4095], std::uint8_t(1 + 4095));
    }
}

TEST(BuildCfb, EmptyStreamTakesNoSpace) {
    const auto file = build({{{"a"}, {}}});
    // Only the header, directory and FAT are written, 3 * 512 bytes. The stream has no sector and
    // starts at ENDOFCHAIN.
    ASSERT_EQ(file.size(), 1536u);
    const auto reader = open_cfb(file);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->entries[1].start_sector, kEnd);
    EXPECT_EQ(reader->entries[1].size, 0u);
    EXPECT_EQ(read_cfb_stream(*reader, Path{"a"}), std::vector<std::uint8_t>{});
}

TEST(BuildCfb, StoragesFromPaths) {
    const std::vector<std::uint8_t> x = {1}, y = {2};
    // A storage is created for each path prefix. Names are compared with case when merging, and a
    // stream and a storage may share a name.
    const struct {
        Path first, second;
        std::vector<StorageEntry> root;
        std::string_view why;
    } cases[] = {
        {{"a", "x"}, {"a", "y"}, {{"a", true}}, "one storage holds both"},
        {{"A", "x"}, {"a", "y"}, {{"A", true}, {"a", true}}, "storage names compare with case"},
        {{"a"}, {"a", "y"}, {{"a", false}, {"a", true}}, "a stream never holds children: a storage of its name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto file = build({{c.first, x}, {c.second, y}});
        const auto reader = open_cfb(file);
        ASSERT_TRUE(reader);
        EXPECT_EQ(list_cfb_storage(*reader, {}), c.root);
        EXPECT_EQ(read_cfb_stream(*reader, c.second), y);
    }
}

TEST(BuildCfb, SiblingTreeShapes) {
    // Children are nodes 1, 2, 3 in creation order; the root's entry is slot 0 of sector 0.
    const struct {
        std::vector<std::string> names;
        std::uint32_t root;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> left_right;  // per node 1..n
        std::vector<std::uint8_t> colours;
        std::string_view why;
    } cases[] = {
        {{"A", "B", "C"}, 2, {{kFree, kFree}, {1, 3}, {kFree, kFree}}, {kBlack, kBlack, kBlack}, "A, B, C"},
        {{"B", "A", "C"}, 1, {{2, 3}, {kFree, kFree}, {kFree, kFree}}, {kBlack, kBlack, kBlack}, "B, A, C"},
        {{"C", "B", "A"}, 2, {{kFree, kFree}, {3, 1}, {kFree, kFree}}, {kBlack, kBlack, kBlack}, "C, B, A"},
        {{"AA", "Z"}, 1, {{2, kFree}, {kFree, kFree}}, {kBlack, kRed}, "Z has fewer units than AA"},
        {{"b", "B"}, 2, {{kFree, kFree}, {1, kFree}}, {kRed, kBlack}, "equal names go right, then rotate"},
    };
    // Each row gives the root entry's child (the top of the tree), then the left and right links
    // and the colour for nodes 1 to n. Shorter names sort first, and names equal without case,
    // here b and B, are inserted to the right before the tree is rebalanced.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<std::pair<Path, std::vector<std::uint8_t>>> items;
        for (const auto& name : c.names) items.push_back({{name}, {}});
        const auto file = build(items);
        EXPECT_EQ(entry_at(file, 0, 0).child, c.root);
        for (std::uint32_t n = 1; n <= c.names.size(); ++n) {
            const auto e = entry_at(file, 0, n);
            EXPECT_EQ(std::make_pair(e.left, e.right), c.left_right[n - 1]) << "node " << n;
            EXPECT_EQ(e.colour, c.colours[n - 1]) << "node " << n;
        }
    }
}

TEST(BuildCfb, NameLengthsInUtf16Units) {
    const std::string face = "\xF0\x9F\x98\x80";  // U+1F600: two units
    const struct {
        std::string name;
        std::uint16_t length_field;
        std::string read_back, why;
    } cases[] = {
        {std::string(31, 'n'), 64, std::string(31, 'n'), "31 units"},
        {face + std::string(29, 'n'), 64, face + std::string(29, 'n'), "a surrogate pair and 29 units"},
        {face, 6, face, "one character, two units"},
        {std::string(40, 'n'), 64, std::string(31, 'n'), "cut to 31 units"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto file = build({{{c.name}, {}}});
        // Entry 1 sits in slot 1 of sector 0, since there is no stream data. Bytes 64 and 65 hold
        // its name length in bytes with the terminator: (31 + 1) * 2 = 64 and (2 + 1) * 2 = 6.
        const std::uint64_t at = 512 + 128;
        EXPECT_EQ(file[at + 64] | file[at + 65] << 8, c.length_field);
        const auto reader = open_cfb(file);
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->entries[1].name, c.read_back);
    }
    // In the name order the pair counts two units: it sorts after "a" and before "abc".
    const auto file = build({{{"abc"}, {}}, {{face}, {}}, {{"a"}, {}}});
    // Names order by unit count first: "a" (1) < face (2) < "abc" (3). So the face, node 2, is the
    // top, with "a" on its left and "abc" on its right.
    EXPECT_EQ(entry_at(file, 0, 0).child, 2u);
    EXPECT_EQ(entry_at(file, 0, 2).left, 3u);
    EXPECT_EQ(entry_at(file, 0, 2).right, 1u);
}

// One large stream of k sectors and a one-sector directory: k + 1 sectors before the FAT.
TEST(BuildCfb, FatSectorLimit) {
    constexpr std::uint64_t kSectors = 13'843;
    // 109 FAT sectors hold 109 * 128 = 13,952 entries: exactly the 13,843 data and directory
    // sectors plus the 109 FAT sectors themselves. One more data sector would need a 110th FAT
    // sector.
    auto fits = build_cfb(add_cfb_stream({}, Path{"big"}, std::vector<std::uint8_t>((kSectors - 1) * 512, 7)));
    ASSERT_TRUE(fits) << fits.error();
    EXPECT_EQ(fits->size(), 512 * (1 + kSectors + 109));
    EXPECT_EQ(u32_at(*fits, 44), 109u);
    // All 109 header DIFAT slots, at offsets 76 to 508, list FAT sectors placed after the data and
    // the directory.
    for (std::uint32_t i = 0; i < 109; ++i) EXPECT_EQ(u32_at(*fits, 76 + 4 * i), kSectors + i);
    const auto reader = open_cfb(*fits);
    ASSERT_TRUE(reader);
    // The data chain ends at sector 13,841, the directory is sector 13,842, and the last FAT
    // sector carries the FAT-sector marker.
    EXPECT_EQ(reader->fat[kSectors - 2], kEnd);
    EXPECT_EQ(reader->fat[kSectors + 108], 0xFFFFFFFDu);
    EXPECT_EQ(read_cfb_stream(*reader, Path{"big"})->size(), (kSectors - 1) * 512);

    // One more data sector makes the build fail with an error value rather than an exception.
    const auto too_big = build_cfb(add_cfb_stream({}, Path{"big"}, std::vector<std::uint8_t>(kSectors * 512, 7)));
    ASSERT_FALSE(too_big);
    EXPECT_EQ(too_big.error(), "CFB layout needs more than 109 FAT sectors (DIFAT output is not implemented)");
}

TEST(AddCfbStream, EmptyPathIsAProgrammingError) {
    try {
        (void)add_cfb_stream({}, {}, {});
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "stream path must not be empty");
    }
}

// Random item lists with paths that stay distinct without regard to case read back stream
// for stream, and nothing else is listed.
TEST(BuildCfb, RoundTrip) {
    // A fixed seed makes every round repeat exactly.
    std::mt19937 random(20261213);
    const std::vector<std::string> names = {"__substg1.0_0037001F", "a", "B", "\xC3\x9F", "x y", "\xE6\x97\xA5"};
    // The sizes straddle the 64-byte mini sector and the 4096-byte cutoff.
    const std::vector<std::size_t> sizes = {0, 1, 63, 64, 65, 4095, 4096, 4097, 9000};
    for (int round = 0; round < 20; ++round) {
        std::vector<std::pair<Path, std::vector<std::uint8_t>>> items;
        std::set<std::string> keys;
        for (int i = 0; i < 30; ++i) {
            Path path;
            std::string key;
            const int depth = 1 + int(random() % 3);
            for (int d = 0; d < depth; ++d) {
                path.push_back(names[random() % names.size()] + std::to_string(random() % 3));
                // The key uppercases each name, so two paths differing only in case count as one
                // and the second is skipped. Reads match ASCII without regard to case and could
                // not tell such paths apart.
                key += to_upper(path.back()) + "/";
            }
            if (!keys.insert(key).second) continue;
            items.push_back({path, bytes_of(sizes[random() % sizes.size()], std::uint8_t(i))});
        }
        const auto file = build(items);
        const auto reader = open_cfb(file);
        ASSERT_TRUE(reader) << reader.error();
        for (const auto& [path, data] : items) EXPECT_EQ(read_cfb_stream(*reader, path), data);
        std::size_t streams = 0;
        for (const auto& e : reader->entries) streams += e.object_type == kCfbStream;
        // The number of stream entries equals the item count, so the writer added no stream beyond
        // those given.
        EXPECT_EQ(streams, items.size());
    }
}

}  // namespace
}  // namespace brevane
