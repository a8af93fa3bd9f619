#pragma once
// Outlook files that no writer makes, built in memory for tests and benchmarks.
#include <cstdint>
#include <string>
#include <vector>

#include "cfb_image.h"

namespace brevane::testing {

// 1,024 attached messages whose storages all hold one shared tree: a storage with `wide`
// storages below it, each holding the same `narrow` storages, each of those holding a
// 1-byte stream when `with_streams`. Every standalone copy would walk the whole tree.
inline CfbImage attached_messages_sharing_a_tree(std::uint32_t wide, std::uint32_t narrow, bool with_streams) {
    constexpr std::uint32_t kMessages = 1024;
    const auto hex_name = [](std::u16string prefix, std::uint32_t i) {
        for (int shift = 28; shift >= 0; shift -= 4) prefix.push_back(u"0123456789ABCDEF"[i >> shift & 0xF]);
        return prefix;
    };
    const std::uint32_t properties = 2 + 2 * kMessages, shared = properties + 1, first_wide = shared + 1,
                        first_narrow = first_wide + wide, stream = first_narrow + narrow;
    std::vector<CfbImage::Entry> entries = {CfbImage::root(1),
                                            {.name = u"__substg1.0_0037001F", .type = 2, .right = 2}};
    for (std::uint32_t i = 0; i < kMessages; ++i) {
        entries.push_back({.name = hex_name(u"__attach_version1.0_#", i),
                           .type = 1,
                           .child = 3 + 2 * i,
                           .right = i + 1 < kMessages ? 4 + 2 * i : CfbImage::kFree});
        entries.push_back({.name = u"__substg1.0_3701000D", .type = 1, .child = shared, .left = properties});
    }
    // Read as the attachment's properties (attach method 5 after the 8-byte header) and as
    // the attached message's (nothing after the 24-byte header).
    entries.push_back({.name = u"__properties_version1.0", .type = 2, .size = 24});
    entries.push_back({.name = u"shared", .type = 1, .child = first_wide, .left = properties});
    for (std::uint32_t i = 0; i < wide; ++i)
        entries.push_back({.name = hex_name(u"w", i),
                           .type = 1,
                           .child = first_narrow,
                           .right = i + 1 < wide ? first_wide + i + 1 : CfbImage::kFree});
    for (std::uint32_t i = 0; i < narrow; ++i)
        entries.push_back({.name = hex_name(u"n", i),
                           .type = 1,
                           .child = with_streams ? stream : CfbImage::kFree,
                           .right = i + 1 < narrow ? first_narrow + i + 1 : CfbImage::kFree});
    entries.push_back({.name = u"one byte", .type = 2, .size = 1});
    auto image = CfbImage::with_directory(entries, 2);  // to learn where the data sectors start
    entries[properties].start = image.data_start;
    entries[stream].start = image.data_start + 1;
    image = CfbImage::with_directory(entries, 2);
    image.put32(56, 0);  // every stream in regular sectors
    image.chain({image.data_start});
    image.chain({image.data_start + 1});
    const std::uint64_t at = image.offset(image.data_start);
    image.put16(at + 8, 0x0003);   // PtypInteger32 …
    image.put16(at + 10, 0x3705);  // … PidTagAttachMethod
    image.put32(at + 16, 5);       // = embedded message
    return image;
}

// `count` attachment storages that all share one 1 MiB data stream in one sector chain.
inline CfbImage attachments_sharing_one_stream(std::uint32_t count) {
    constexpr std::uint32_t kDataSectors = 256;  // of 4096 bytes: 1 MiB
    std::vector<CfbImage::Entry> entries = {CfbImage::root(2),
                                            {.name = u"__substg1.0_37010102", .type = 2, .size = 1 << 20}};
    for (std::uint32_t i = 0; i < count; ++i) {
        std::u16string name = u"__attach_version1.0_#";
        for (int shift = 28; shift >= 0; shift -= 4) name.push_back(u"0123456789ABCDEF"[i >> shift & 0xF]);
        entries.push_back({.name = name, .type = 1, .child = 1, .right = i + 1 < count ? i + 3 : CfbImage::kFree});
    }
    entries[2].left = 2 + count;
    entries.push_back({.name = u"__substg1.0_0037001F", .type = 2});
    auto image = CfbImage::with_directory(entries, kDataSectors, 12);
    entries[1].start = image.data_start;
    image.entry(image.data_start - std::uint32_t((entries.size() + 31) / 32), 1, entries[1]);
    for (std::uint32_t s = 0; s < kDataSectors; ++s)
        image.fat(image.data_start + s, s + 1 < kDataSectors ? image.data_start + s + 1 : CfbImage::kEnd);
    return image;
}

}  // namespace brevane::testing
