// Containers that no writer makes: directory links that loop or share children.
#include <gtest/gtest.h>

#include "cfb_image.h"
#include "msg.h"

namespace brevane {
namespace {

using testing::CfbImage;
using Entry = CfbImage::Entry;

// Marks an absent left or right sibling link in a directory entry.
constexpr std::uint32_t kNone = CfbImage::kFree;

// An attached message whose storage lists the attachment storage that holds it: read
// once, then listed without being read again.
TEST(OpenMsgHostile, StorageLinkedBackToItsAncestor) {
    // Root lists entry 1, the attachment storage, whose left sibling is the subject stream. Entry
    // 1's child is storage 2, which holds the attached message and the properties stream. Storage
    // 2's child is entry 1 again, so the attached message lists the root's children.
    auto image = CfbImage::with_directory(
        {
            CfbImage::root(1),
            {.name = u"__attach_version1.0_#00000000", .type = 1, .child = 2, .left = 4},
            {.name = u"__substg1.0_3701000D", .type = 1, .child = 1, .left = 3},
            {.name = u"__properties_version1.0", .type = 2, .start = 3, .size = 24},
            {.name = u"__substg1.0_0037001F", .type = 2, .start = 4, .size = 4},
        },
        2);
    // The properties and subject streams are placed at sectors 3 and 4 below, which needs data to
    // start at sector 3.
    ASSERT_EQ(image.data_start, 3u);
    // Header offset 56 holds the mini-stream cutoff; zero sends even these tiny streams to regular
    // sectors.
    image.put32(56, 0);  // every stream in regular sectors
    image.chain({3});
    image.chain({4});
    // An attachment's property stream has an 8-byte header, then 16-byte entries: type at +0, id
    // at +2, value at +8. That makes the stream size 8 + 16 = 24.
    image.put16(image.offset(3) + 8, 0x0003);   // PtypInteger32 …
    image.put16(image.offset(3) + 10, 0x3705);  // … PidTagAttachMethod
    image.put32(image.offset(3) + 16, 5);       // = embedded message
    // UTF-16LE `A` then `B`, stored as one little-endian 32-bit word.
    image.put32(image.offset(4), 0x00420041);   // "AB"

    const auto doc = open_msg(image.bytes);
    ASSERT_TRUE(doc.has_value()) << doc.error();
    EXPECT_EQ(doc->subject, "AB");
    ASSERT_EQ(doc->attachments.size(), 1u);
    ASSERT_TRUE(doc->attachments[0].embedded);
    const MsgDocument& inner = *doc->attachments[0].embedded;
    // The inner storage's child tree starts at entry 1, so it reaches the subject stream through
    // entry 1's left link.
    EXPECT_EQ(inner.subject, "AB") << "the attached storage lists the root's children";
    ASSERT_EQ(inner.attachments.size(), 1u);
    // The inner message's one attachment is the storage that holds it, so it is left without an
    // embedded message and without data.
    EXPECT_FALSE(inner.attachments[0].embedded);
    EXPECT_TRUE(inner.attachments[0].data.empty());
    EXPECT_EQ(inner.notes, std::vector<std::string>{"__attach_version1.0_#00000000: attached message storage was "
                                                    "already read; not read again"});
    // The loop also makes the standalone .msg extraction of the outer attachment fail, yet the
    // message is still shown inline.
    EXPECT_EQ(doc->notes, std::vector<std::string>{"__attach_version1.0_#00000000: embedded message rendered inline "
                                                   "but standalone .msg extraction failed: CFB storage tree exceeds "
                                                   "extraction safety limits"});
}

// Hundreds of attachment storages share one 1 MiB data stream: reads stop at the
// file's budget instead of copying the stream for every one of them.
TEST(OpenMsgHostile, SharedStreamsStopAtTheReadBudget) {
    // Each attachment storage's child is entry 1, so all 320 of them read the same 1 MiB stream.
    constexpr std::uint32_t kAttachments = 320;
    constexpr std::uint32_t kDataSectors = 256;  // of 4096 bytes: 1 MiB
    // Root's child is entry 2, the first attachment; entry 1, the shared data stream, is reached
    // only as their child.
    std::vector<Entry> entries = {CfbImage::root(2), {.name = u"__substg1.0_37010102", .type = 2, .size = 1 << 20}};
    for (std::uint32_t i = 0; i < kAttachments; ++i) {
        std::u16string name = u"__attach_version1.0_#";
        // The storage name ends in the attachment index as eight uppercase hex digits.
        for (int shift = 28; shift >= 0; shift -= 4) name.push_back(u"0123456789ABCDEF"[i >> shift & 0xF]);
        // Attachment i sits at entry i + 2 and links right to the next one; the last has no right
        // sibling.
        entries.push_back({.name = name, .type = 1, .child = 1, .right = i + 1 < kAttachments ? i + 3 : kNone});
    }
    // The subject stream is appended at entry 2 + kAttachments and hung as the first attachment's
    // left sibling, so root lists it.
    entries[2].left = 2 + kAttachments;
    entries.push_back({.name = u"__substg1.0_0037001F", .type = 2});
    auto image = CfbImage::with_directory(entries, kDataSectors, 12);
    // The data stream's first sector is known only once the image is built, so its entry is
    // written again with that start.
    entries[1].start = image.data_start;
    image.entry(1, 1, entries[1]);
    // Links the data sectors in order into one FAT chain that ends with kEnd.
    for (std::uint32_t s = 0; s < kDataSectors; ++s)
        image.fat(image.data_start + s, s + 1 < kDataSectors ? image.data_start + s + 1 : CfbImage::kEnd);

    const auto doc = open_msg(image.bytes);
    ASSERT_TRUE(doc.has_value()) << doc.error();
    ASSERT_EQ(doc->attachments.size(), kAttachments);
    // Mirrors the reader's limit of 16 times the file size plus 256 MiB. The file holds the 1 MiB
    // stream, so the budget is a little over 272 MiB. That is below the 320 MiB that reading every
    // attachment would return.
    const std::uint64_t budget = 16 * std::uint64_t{image.bytes.size()} + (std::uint64_t{256} << 20);
    std::uint64_t returned = 0;
    for (const MsgAttachment& a : doc->attachments) returned += a.data.size();
    EXPECT_LE(returned, budget);
    // Reads stop at the first stream that would pass the budget, so the total falls short of it by
    // less than one 1 MiB stream.
    EXPECT_GT(returned, budget - (1 << 20));
    EXPECT_TRUE(doc->attachments.back().data.empty());
    EXPECT_EQ(doc->notes.back(), "stream reads passed the limit of " + std::to_string(budget) +
                                     " bytes for this file; later streams were read as absent");
}

// Attachment storages that all share one large child tree: each would list the whole
// tree again, so listings stop at the file's entry budget.
TEST(OpenMsgHostile, SharedChildTreesStopAtTheListingBudget) {
    // All 200 attachment storages share one child tree: the 200 property streams chained by right
    // links from shared_root.
    constexpr std::uint32_t kAttachments = 200;  // the directory stays within one FAT sector
    constexpr std::uint32_t kShared = 200;
    const std::uint32_t shared_root = 2 + kAttachments;
    // Root's child is the subject stream, whose right sibling is the first attachment storage.
    std::vector<Entry> entries = {CfbImage::root(1), {.name = u"__substg1.0_0037001F", .type = 2, .right = 2}};
    const auto hex_name = [](std::u16string prefix, std::uint32_t i) {
        for (int shift = 28; shift >= 0; shift -= 4) prefix.push_back(u"0123456789ABCDEF"[i >> shift & 0xF]);
        return prefix;
    };
    for (std::uint32_t i = 0; i < kAttachments; ++i)
        entries.push_back({.name = hex_name(u"__attach_version1.0_#", i), .type = 1, .child = shared_root,
                           .right = i + 1 < kAttachments ? i + 3 : kNone});
    // Stream names use property ids 0x30010000 + i, so every shared entry is a distinct string
    // stream.
    for (std::uint32_t i = 0; i < kShared; ++i)
        entries.push_back({.name = hex_name(u"__substg1.0_", 0x30010000 + i), .type = 2,
                           .right = i + 1 < kShared ? shared_root + i + 1 : kNone});
    const auto image = CfbImage::with_directory(entries);

    const auto doc = open_msg(image.bytes);
    ASSERT_TRUE(doc.has_value()) << doc.error();
    ASSERT_EQ(doc->attachments.size(), kAttachments) << "every attachment storage is still listed";
    // The last storage is listed as empty, so it has no stored name and gets the numbered default.
    EXPECT_EQ(doc->attachments.back().name, "attachment-200");
    // The budget is four listings per directory entry. Listing the shared tree under every storage
    // would cost about 200 × 200 = 40,000 entries, far past four times the roughly 400 entries
    // here.
    const std::uint64_t budget = 4 * std::uint64_t{open_cfb(image.bytes)->entries.size()};
    EXPECT_EQ(doc->notes.back(), "storage listings passed the limit of " + std::to_string(budget) +
                                     " entries for this file; later storages were read as empty");
}

}  // namespace
}  // namespace brevane
