// Containers that no writer makes: directory links that loop or share children.
#include <gtest/gtest.h>

#include <algorithm>

#include "cfb.h"
#include "cfb_image.h"
#include "hostile_msg.h"
#include "msg.h"

namespace brevane {
namespace {

using testing::attached_messages_sharing_a_tree;
using testing::CfbImage;
using Entry = CfbImage::Entry;

// Marks an absent child, left or right link in a directory entry.
constexpr std::uint32_t kNone = CfbImage::kFree;

// An attached message whose storage lists the attachment storage that holds it: read
// once, then listed without being read again.
TEST(OpenMsgHostile, StorageLinkedBackToItsAncestor) {
    // Entry 2, the attached message's storage, takes entry 1 as its child, so its children are the
    // root's: the attachment storage that holds it, plus the subject stream on entry 1's left. The
    // properties stream, on entry 2's left, gives the attachment method.
    auto image = CfbImage::with_directory(
        {
            CfbImage::root(1),
            {.name = u"__attach_version1.0_#00000000", .type = 1, .child = 2, .left = 4},
            {.name = u"__substg1.0_3701000D", .type = 1, .child = 1, .left = 3},
            {.name = u"__properties_version1.0", .type = 2, .start = 3, .size = 24},
            {.name = u"__substg1.0_0037001F", .type = 2, .start = 4, .size = 4},
        },
        2);
    // The two streams' start fields point to sectors 3 and 4, so the data must begin at sector 3.
    ASSERT_EQ(image.data_start, 3u);
    // Offset 56 of the CFB header holds the mini-stream cutoff. Zero sends even the smallest
    // stream to regular sectors, so the start fields are regular sector numbers.
    image.put32(56, 0);  // every stream in regular sectors
    image.chain({3});
    image.chain({4});
    // The attachment's property stream is an 8-byte header followed by one 16-byte entry, whose
    // value sits 8 bytes into the entry.
    image.put16(image.offset(3) + 8, 0x0003);   // PtypInteger32 …
    image.put16(image.offset(3) + 10, 0x3705);  // … PidTagAttachMethod
    image.put32(image.offset(3) + 16, 5);       // = embedded message
    image.put32(image.offset(4), 0x00420041);   // "AB"

    const auto doc = open_msg(image.bytes);
    ASSERT_TRUE(doc.has_value()) << doc.error();
    EXPECT_EQ(doc->subject, "AB");
    ASSERT_EQ(doc->attachments.size(), 1u);
    ASSERT_TRUE(doc->attachments[0].embedded);
    const MsgDocument& inner = *doc->attachments[0].embedded;
    EXPECT_EQ(inner.subject, "AB") << "the attached storage lists the root's children";
    ASSERT_EQ(inner.attachments.size(), 1u);
    EXPECT_FALSE(inner.attachments[0].embedded);
    EXPECT_TRUE(inner.attachments[0].data.empty());
    // The inner read meets the same attachment storage a second time and stops there, so the loop
    // ends after one level.
    EXPECT_EQ(inner.notes, std::vector<std::string>{"__attach_version1.0_#00000000: attached message storage was "
                                                    "already read; not read again"});
    // The outer document keeps the inline rendering, but the standalone copy walks the looping
    // tree and runs into the storage limit.
    EXPECT_EQ(doc->notes, std::vector<std::string>{"__attach_version1.0_#00000000: embedded message rendered inline "
                                                   "but standalone .msg extraction failed: CFB storage tree exceeds "
                                                   "extraction safety limits"});
}

// Hundreds of attachment storages share one 1 MiB data stream: reads stop at the
// file's budget instead of copying the stream for every one of them.
TEST(OpenMsgHostile, SharedStreamsStopAtTheReadBudget) {
    constexpr std::uint32_t kAttachments = 320;
    const CfbImage image = testing::attachments_sharing_one_stream(kAttachments);

    const auto doc = open_msg(image.bytes);
    ASSERT_TRUE(doc.has_value()) << doc.error();
    ASSERT_EQ(doc->attachments.size(), kAttachments);
    // The budget is sixteen times the file size plus 256 MiB, the figure that the note quotes.
    const std::uint64_t budget = 16 * std::uint64_t{image.bytes.size()} + (std::uint64_t{256} << 20);
    std::uint64_t returned = 0;
    for (const MsgAttachment& a : doc->attachments) returned += a.data.size();
    EXPECT_LE(returned, budget);
    // The total stops within one shared 1 MiB stream of the budget.
    EXPECT_GT(returned, budget - (1 << 20));
    // Once the budget is spent, the last attachment reads as having no data.
    EXPECT_TRUE(doc->attachments.back().data.empty());
    // The note counts every empty attachment, and no reference-only note is added for them.
    const auto unread = std::ranges::count_if(doc->attachments, [](const MsgAttachment& a) { return a.data.empty(); });
    EXPECT_EQ(doc->notes, std::vector<std::string>{"stream reads passed the limit of " + std::to_string(budget) +
                                                   " bytes for this file; later streams were read as absent (" +
                                                   std::to_string(unread) + " attachment(s) not read)"})
        << "no attachment is called reference-only while its stream is there";
}

// Each standalone copy of an attached message is charged to one budget for the whole
// file: once it is spent the rest are shown inline without another walk, and one note
// counts them.
TEST(OpenMsgHostile, AttachedMessagesSharingATreeShareOneExtractionBudget) {
    // Two layouts with 1024 attached messages each. In the first, every standalone walk passes the
    // storage limit. In the second, every walk fits, but the copy would need more FAT sectors than
    // the writer makes, so it fails before any stream is copied.
    const struct {
        std::uint32_t wide, narrow;
        bool with_streams;
        std::string_view failure, why;
    } cases[] = {
        {256, 256, false, "CFB storage tree exceeds extraction safety limits", "each walk passes the storage limit"},
        {128, 200, true, "CFB layout needs more than 109 FAT sectors (DIFAT output is not implemented)",
         "each walk fits, but no file could hold the copy: refused before a stream is copied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const CfbImage image = attached_messages_sharing_a_tree(c.wide, c.narrow, c.with_streams);
        const auto doc = open_msg(image.bytes);
        ASSERT_TRUE(doc.has_value()) << doc.error();
        ASSERT_EQ(doc->attachments.size(), 1024u);
        // Every attachment is still rendered inline, and none carries standalone bytes.
        EXPECT_TRUE(
            std::ranges::all_of(doc->attachments, [](const MsgAttachment& a) { return a.embedded && a.data.empty(); }));
        // The list holds at least one failure note plus the closing count.
        ASSERT_GE(doc->notes.size(), 2u);
        ASSERT_LT(doc->notes.size(), 100u) << "the budget stops the walks long before the last message";
        const std::string prefix = ": embedded message rendered inline but standalone .msg extraction failed: ";
        EXPECT_NE(doc->notes.front().find(prefix + std::string(c.failure)), std::string::npos) << doc->notes.front();
        // The last failure note before the count belongs to the attempt whose walk used up the
        // budget.
        EXPECT_NE(doc->notes[doc->notes.size() - 2].find(prefix + "CFB storage tree exceeds extraction safety limits"),
                  std::string::npos)
            << "the attempt that spends the budget says so";
        // Every note but the last is one attempted copy. With 10 notes, for example, 9 attempts
        // leave 1015 messages shown without a .msg file.
        const std::size_t attempted = doc->notes.size() - 1;
        EXPECT_EQ(doc->notes.back(), "copying attached messages out passed the work limit for this file; " +
                                         std::to_string(1024 - attempted) +
                                         " more attached message(s) shown but not embedded as .msg files");
    }
}

// Attachment storages that all share one large child tree: each would list the whole
// tree again, so listings stop at the file's entry budget.
TEST(OpenMsgHostile, SharedChildTreesStopAtTheListingBudget) {
    // Every attachment storage takes as its child the head of the same chain of 200 streams, so
    // each listing would cover all of them again.
    constexpr std::uint32_t kAttachments = 200;  // the directory stays within one FAT sector
    constexpr std::uint32_t kShared = 200;
    // Entries 0 and 1 are the root and the subject stream, entries 2 to 201 are the attachment
    // storages, and the shared streams start at entry 202.
    const std::uint32_t shared_root = 2 + kAttachments;
    // The subject stream is the root's child and links right to the first attachment storage.
    std::vector<Entry> entries = {CfbImage::root(1), {.name = u"__substg1.0_0037001F", .type = 2, .right = 2}};
    // Appends i as eight uppercase hex digits, most significant first, so 10 gives 0000000A.
    const auto hex_name = [](std::u16string prefix, std::uint32_t i) {
        for (int shift = 28; shift >= 0; shift -= 4) prefix.push_back(u"0123456789ABCDEF"[i >> shift & 0xF]);
        return prefix;
    };
    // Attachment i sits at entry 2 + i and links right to entry i + 3, the next attachment; the
    // last one links to nothing.
    for (std::uint32_t i = 0; i < kAttachments; ++i)
        entries.push_back({.name = hex_name(u"__attach_version1.0_#", i),
                           .type = 1,
                           .child = shared_root,
                           .right = i + 1 < kAttachments ? i + 3 : kNone});
    // The shared streams chain through their right links. Their names are built from 0x30010000 +
    // i, so each one is distinct.
    for (std::uint32_t i = 0; i < kShared; ++i)
        entries.push_back({.name = hex_name(u"__substg1.0_", 0x30010000 + i),
                           .type = 2,
                           .right = i + 1 < kShared ? shared_root + i + 1 : kNone});
    const auto image = CfbImage::with_directory(entries);

    const auto doc = open_msg(image.bytes);
    ASSERT_TRUE(doc.has_value()) << doc.error();
    ASSERT_EQ(doc->attachments.size(), kAttachments) << "every attachment storage is still listed";
    // The last storage is listed after the budget is spent, so it reads as empty and takes the
    // fallback name, its index plus one: index 199 gives attachment-200.
    EXPECT_EQ(doc->attachments.back().name, "attachment-200");
    // The listing budget is four times the number of directory entries that open_cfb reads.
    const std::uint64_t budget = 4 * std::uint64_t{open_cfb(image.bytes)->entries.size()};
    EXPECT_EQ(doc->notes.back(), "storage listings passed the limit of " + std::to_string(budget) +
                                     " entries for this file; later storages were read as empty");
}

}  // namespace
}  // namespace brevane
