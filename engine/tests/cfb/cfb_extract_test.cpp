/*
 * Tests extract_embedded_msg, which copies one storage of a parent CFB file out as a standalone
 * CFB file, and checks each result by opening it again. Parents come from the writer, through
 * parent_with, or from hand-built directory images whose trees are deliberately malformed. The
 * cases cover widening the root property stream's 24-byte header to 32 bytes, and the error
 * messages for well-formed but unusable containers. They also cover the size limit, the order in
 * which the storage tree is walked, and trees built to make the walk loop or explode.
 */
#include <gtest/gtest.h>

#include "cfb.h"
#include "cfb_image.h"
#include "writer.h"

namespace brevane {
namespace {

using testing::CfbImage;
using Entry = CfbImage::Entry;
using Path = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;
constexpr std::uint32_t kFree = CfbImage::kFree;

const Path kAttached = {"__attach_version1.0_#00000000", "__substg1.0_3701000D"};
const std::string kProps = "__properties_version1.0";

Path under(const Path& storage, const Path& rest) {
    Path path = storage;
    path.insert(path.end(), rest.begin(), rest.end());
    return path;
}

// Bytes first, first + 1 and so on, wrapping at 256, so misplaced bytes show in comparisons;
// counting(3, 100) is 100 101 102.
Bytes counting(std::size_t n, std::uint8_t first = 1) {
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = std::uint8_t(first + i);
    return out;
}

// A parent written by our writer with `items` placed below the attached message's storage.
Bytes parent_with(const std::vector<std::pair<Path, Bytes>>& items) {
    // The parent gets its own 32-byte root property stream, which lies outside the extracted
    // storage.
    CfbBuilder builder = add_cfb_stream({}, Path{kProps}, Bytes(32));
    for (const auto& [path, data] : items) builder = add_cfb_stream(std::move(builder), under(kAttached, path), data);
    auto file = build_cfb(std::move(builder));
    // On a build failure the test is marked failed and the caller gets an empty file.
    EXPECT_TRUE(file) << file.error();
    return file ? *file : Bytes{};
}

std::expected<Bytes, std::string> extract(const Bytes& file, const Path& storage = kAttached) {
    auto reader = open_cfb(file);
    // The prefix tells an open failure apart from an extraction error in the messages compared
    // below.
    if (!reader) return std::unexpected("open: " + reader.error());
    return extract_embedded_msg(*reader, storage);
}

TEST(ExtractEmbeddedMsg, WidensOnlyTheRootPropertyHeader) {
    // A 24-byte header followed by three 16-byte entries; the recipient's stream is 8 + 16 bytes
    // and must stay as it is.
    const Bytes props = counting(24 + 16 * 3);
    const Bytes recipient_props = counting(8 + 16, 100);
    const auto out = extract(parent_with({
        {{kProps}, props},
        {{"__recip_version1.0_#00000000", kProps}, recipient_props},
        {{"__substg1.0_0037001F"}, counting(5000)},
    }));
    ASSERT_TRUE(out) << out.error();
    const auto reader = open_cfb(*out);
    ASSERT_TRUE(reader);
    const auto widened = read_cfb_stream(*reader, Path{kProps});
    ASSERT_TRUE(widened);
    // The 24 header bytes, then 8 zero bytes, then the 48 entry bytes unchanged: 80 bytes in all.
    Bytes expected(props.begin(), props.begin() + 24);
    expected.resize(32);
    expected.insert(expected.end(), props.begin() + 24, props.end());
    EXPECT_EQ(*widened, expected) << "entry i now starts at 32 + 16i";
    EXPECT_EQ(read_cfb_stream(*reader, Path{"__recip_version1.0_#00000000", kProps}), recipient_props);
    EXPECT_EQ(read_cfb_stream(*reader, Path{"__substg1.0_0037001F"}), counting(5000));
    // The output's root holds the property stream, the recipient storage and the 5000-byte stream,
    // and nothing of the parent around them.
    EXPECT_EQ(list_cfb_storage(*reader, {})->size(), 3u);
}

TEST(ExtractEmbeddedMsg, OnlyThePropertyStream) {
    const auto out = extract(parent_with({{{kProps}, counting(24)}}));
    ASSERT_TRUE(out) << out.error();
    const auto reader = open_cfb(*out);
    ASSERT_TRUE(reader);
    Bytes expected = counting(24);
    expected.resize(32);
    EXPECT_EQ(read_cfb_stream(*reader, Path{kProps}), expected);
}

TEST(ExtractEmbeddedMsg, FailuresOfWellFormedContainers) {
    // Each file here is a valid container; the failure comes from what extraction requires of the
    // storage. The name literal split before "e" ends its hex escape at \x9F, and that row
    // collides with STRASSE only under the full upper-case mapping, which can make a name longer.
    const struct {
        Bytes file;
        Path storage;
        std::string error, why;
    } cases[] = {
        {parent_with({{{kProps}, counting(24)}}),
         {kAttached[0], "missing"},
         "CFB storage not found: __attach_version1.0_#00000000/missing",
         "second name missing"},
        {parent_with({{{kProps}, counting(23)}}), kAttached, "embedded MSG properties header is shorter than 24 bytes",
         "23 bytes"},
        {parent_with({{{"__PROPERTIES_VERSION1.0"}, counting(24)}}), kAttached,
         "embedded MSG has no root __properties_version1.0 stream", "only spelled in capitals"},
        {parent_with({{{"a", kProps}, counting(24)}}), kAttached,
         "embedded MSG has no root __properties_version1.0 stream", "only in a sub-storage"},
        {parent_with({{{kProps}, counting(24)}, {{"a", "x"}, {1}}, {{"A", "X"}, {2}}}), kAttached,
         "duplicate case-insensitive CFB stream path", "a/x beside A/X"},
        {parent_with({{{kProps}, counting(24)},
                      {{"Stra\xC3\x9F"
                        "e",
                        "x"},
                       {1}},
                      {{"STRASSE", "x"}, {2}}}),
         kAttached, "duplicate case-insensitive CFB stream path", "full upper-case mapping"},
        {parent_with({{{kProps}, counting(24)}, {{"a"}, {1}}, {{"a", "x"}, {2}}}), kAttached,
         "duplicate case-insensitive CFB stream path", "a stream a beside a storage a"},
        {parent_with({{{kProps}, counting(24)}, {{"A", "x"}, {2}}, {{"a"}, {1}}}), kAttached,
         "duplicate case-insensitive CFB stream path", "a storage A, then a stream a"},
        {parent_with({{{kProps}, counting(24)}, {{""}, {1}}}), kAttached,
         "CFB name is empty or exceeds 31 UTF-16 units: \"\"", "an empty stream name"},
        {parent_with({{{kProps}, counting(24)}, {{"", "x"}, {1}}}), kAttached,
         "CFB name is empty or exceeds 31 UTF-16 units: \"\"", "an empty storage name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto out = extract(c.file, c.storage);
        ASSERT_FALSE(out);
        EXPECT_EQ(out.error(), c.error);
    }
}

TEST(ExtractEmbeddedMsg, FiveMebibyteLimit) {
    constexpr std::size_t kLimit = 5 * 1024 * 1024;
    // The property stream's 24 bytes plus kLimit - 24 make exactly kLimit stream bytes, which is
    // accepted; the second file has one byte more and is refused.
    const auto at_limit = extract(parent_with({{{kProps}, counting(24)}, {{"big"}, Bytes(kLimit - 24, 9)}}));
    ASSERT_TRUE(at_limit) << at_limit.error();
    const auto over = extract(parent_with({{{kProps}, counting(24)}, {{"big"}, Bytes(kLimit - 23, 9)}}));
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), "embedded CFB exceeds the 5 MiB safe writer limit (DIFAT output is not implemented)");
}

// Hand-built parents: the extracted storage "m" is entry 1, the root's only child, and its
// tree starts at entry 2. Streams read from regular sectors.
Bytes hand_built(const std::vector<Entry>& below, std::uint16_t shift = 9) {
    // Entry 0 is the root, whose child is entry 1, storage m; the entries passed in start at index
    // 2, which is m's child.
    std::vector<Entry> entries = {CfbImage::root(1), {.name = u"m", .type = 1, .child = 2}};
    entries.insert(entries.end(), below.begin(), below.end());
    CfbImage image = CfbImage::with_directory(entries, 1, shift);
    // Fills the first data sector with 0x11 so that streams placed there read real bytes.
    for (std::uint32_t i = 0; i < image.sector_size; ++i) image.bytes[image.offset(image.data_start) + i] = 0x11;
    // Header offset 56 is the CFB mini stream cutoff; setting it to 0 sends even 24-byte streams
    // to regular sectors.
    image.put32(56, 0);
    return image.bytes;
}

// A size of 24 is the shortest header extraction accepts, as the 23-byte failure case shows.
Entry props_entry(std::uint32_t data_sector, std::uint32_t left = kFree, std::uint32_t right = kFree) {
    return {.name = u"__properties_version1.0", .left = left, .right = right, .start = data_sector, .size = 24};
}

TEST(ExtractEmbeddedMsg, WalkOrderAndSkippedTypes) {
    // m's tree: C (2) with left L (3) and right R (4); R's right the property stream (5),
    // whose left is an entry of type 0 (6) and right one of type 5 (7).
    const std::uint32_t data = 1 + 2;  // FAT sector, two directory sectors
    // C, L and R all point at the same one-byte data, so only the walk tells them apart.
    const auto out = extract(hand_built({
                                 {.name = u"C", .left = 3, .right = 4, .start = data, .size = 1},
                                 {.name = u"L", .start = data, .size = 1},
                                 {.name = u"R", .right = 5, .start = data, .size = 1},
                                 props_entry(data, 6, 7),
                                 {.name = u"zero", .type = 0},
                                 {.name = u"five", .type = 5},
                             }),
                             {"m"});
    ASSERT_TRUE(out) << out.error();
    const auto reader = open_cfb(*out);
    ASSERT_TRUE(reader);
    std::vector<std::string> order;
    // Entry 0 is the new root; the loop stops at the first unused entry of type 0 after the copied
    // ones.
    for (std::size_t i = 1; i < reader->entries.size() && reader->entries[i].object_type != 0; ++i)
        order.push_back(reader->entries[i].name);
    // C comes first, then its right side R and the property stream, then its left L, so right
    // siblings are copied before left ones; the type 0 and type 5 entries are not copied.
    EXPECT_EQ(order, (std::vector<std::string>{"C", "R", kProps, "L"}));
}

// Each of these fails before any stream is read.
TEST(ExtractEmbeddedMsg, HostileStorageTrees) {
    // The start sectors are free markers; no case reaches a read, so they are never followed.
    const std::uint32_t data = kFree;
    {
        SCOPED_TRACE("a storage whose tree leads back to itself: entered again until depth 65");
        // The property stream's right sibling, entry 3, is a storage whose child is entry 2 again,
        // so each descent repeats the same two entries.
        const auto out =
            extract(hand_built({props_entry(data, kFree, 3), {.name = u"m", .type = 1, .child = 2}}), {"m"});
        ASSERT_FALSE(out);
        EXPECT_EQ(out.error(), "CFB storage tree exceeds extraction safety limits");
    }
    {
        SCOPED_TRACE("two storages per level sharing the next level: 2^20 paths");
        std::vector<Entry> levels = {props_entry(data, kFree, 3)};
        for (std::uint32_t level = 0; level < 20; ++level) {
            // Level k puts a at 3 + 2k and b beside it as a's right sibling; both take the next
            // level's a as child, doubling the paths at each level.
            const std::uint32_t first = 3 + 2 * level, next = level + 1 < 20 ? first + 2 : kFree;
            levels.push_back({.name = u"a", .type = 1, .child = next, .right = first + 1});
            levels.push_back({.name = u"b", .type = 1, .child = next});
        }
        // Twenty levels give 2^20 paths from 41 entries under m.
        const auto out = extract(hand_built(levels), {"m"});
        ASSERT_FALSE(out);
        EXPECT_EQ(out.error(), "CFB storage tree exceeds extraction safety limits");
    }
    {
        SCOPED_TRACE("few storages entered many times over a large shared tree of other entries");
        // m holds the property stream and 40 storages S; each S holds the 40 storages T;
        // every S and T also holds the same 3,000 entries of type 0.
        constexpr std::uint32_t kWide = 40, kJunk = 3000;
        // S entries take indices 3..42, T entries 43..82, and the junk starts at 83.
        const std::uint32_t s0 = 3, t0 = s0 + kWide, j0 = t0 + kWide;
        std::vector<Entry> below = {props_entry(data, kFree, s0)};
        for (std::uint32_t i = 0; i < kWide; ++i)
            below.push_back({.name = u"s", .type = 1, .child = t0, .right = i + 1 < kWide ? s0 + i + 1 : kFree});
        for (std::uint32_t i = 0; i < kWide; ++i)
            below.push_back({.name = u"t", .type = 1, .child = j0, .right = i + 1 < kWide ? t0 + i + 1 : j0});
        for (std::uint32_t i = 0; i < kJunk; ++i)
            below.push_back({.type = 0, .right = i + 1 < kJunk ? j0 + i + 1 : kFree});
        // The larger shift holds the 3,083 entries; 1,600 T visits each walk 3,000 junk entries,
        // about 4.8 million steps.
        const auto out = extract(hand_built(below, 12), {"m"});
        ASSERT_FALSE(out);
        EXPECT_EQ(out.error(), "CFB storage tree exceeds extraction safety limits");
    }
}

}  // namespace
}  // namespace brevane
