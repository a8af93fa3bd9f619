#pragma once
// Hand-built Compound File images for tests: a header, then zeroed sectors that a test
// fills with a FAT, directory entries and stream bytes field by field.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace brevane::testing {

struct CfbImage {
    static constexpr std::uint32_t kEnd = 0xFFFFFFFE;
    static constexpr std::uint32_t kFree = 0xFFFFFFFF;
    static constexpr std::uint32_t kFatSector = 0xFFFFFFFD;

    std::uint32_t sector_size;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint32_t> fat_sectors;  // in FAT order

    // A header with sector shift `shift` (9 or 12), mini sector shift 6, cutoff 4096, an
    // empty DIFAT and no chains, followed by `sectors` zeroed sectors.
    explicit CfbImage(std::uint32_t sectors, std::uint16_t shift = 9)
        : sector_size(std::uint32_t(1) << (shift > 12 ? 9 : shift)), bytes((std::uint64_t(sectors) + 1) * sector_size) {
        const std::uint8_t signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
        for (std::size_t i = 0; i < 8; ++i) bytes[i] = signature[i];
        put16(24, 0x3E);
        put16(26, shift == 12 ? 4 : 3);
        put16(28, 0xFFFE);
        put16(30, shift);
        put16(32, 6);
        put32(48, kEnd);
        put32(56, 4096);
        put32(60, kEnd);
        put32(68, kEnd);
        for (std::uint64_t i = 0; i < 109; ++i) put32(76 + 4 * i, kFree);
    }

    std::uint64_t offset(std::uint32_t sector) const { return (std::uint64_t(sector) + 1) * sector_size; }

    void put16(std::uint64_t at, std::uint16_t v) {
        for (std::uint64_t i = 0; i < 2; ++i) bytes[at + i] = std::uint8_t(v >> 8 * i);
    }
    void put32(std::uint64_t at, std::uint32_t v) {
        for (std::uint64_t i = 0; i < 4; ++i) bytes[at + i] = std::uint8_t(v >> 8 * i);
    }
    void put64(std::uint64_t at, std::uint64_t v) {
        for (std::uint64_t i = 0; i < 8; ++i) bytes[at + i] = std::uint8_t(v >> 8 * i);
    }

    // Makes sector `s` the next FAT sector (all entries free), listed in the header DIFAT.
    void add_fat_sector(std::uint32_t s) {
        put32(76 + 4 * std::uint64_t(fat_sectors.size()), s);
        fat_sectors.push_back(s);
        for (std::uint32_t i = 0; i < sector_size / 4; ++i) put32(offset(s) + 4 * i, kFree);
        fat(s, kFatSector);
    }
    void fat(std::uint32_t index, std::uint32_t value) {
        const std::uint32_t per_sector = sector_size / 4;
        put32(offset(fat_sectors.at(index / per_sector)) + 4 * (index % per_sector), value);
    }
    // Links `count` consecutive sectors from `first`, the last one ending the chain.
    void chain_range(std::uint32_t first, std::uint32_t count) {
        for (std::uint32_t s = first; s + 1 < first + count; ++s) fat(s, s + 1);
        fat(first + count - 1, kEnd);
    }
    // Links the sectors in order, the last one ending the chain.
    void chain(std::initializer_list<std::uint32_t> sectors) {
        const std::uint32_t* s = sectors.begin();
        for (; s + 1 < sectors.end(); ++s) fat(*s, *(s + 1));
        fat(*s, kEnd);
    }

    struct Entry {
        std::u16string name = {};
        std::uint8_t type = 2;
        std::uint32_t child = kFree;
        std::uint32_t left = kFree;
        std::uint32_t right = kFree;
        std::uint32_t start = kEnd;
        std::uint64_t size = 0;
        std::uint8_t colour = 0;
        int name_length = -1;  // the field; -1 writes (units + 1) * 2
    };
    void entry(std::uint32_t sector, std::uint32_t slot, const Entry& e) {
        const std::uint64_t at = offset(sector) + 128 * std::uint64_t(slot);
        for (std::size_t i = 0; i < e.name.size() && i < 32; ++i) put16(at + 2 * i, e.name[i]);
        put16(at + 64,
              std::uint16_t(e.name_length >= 0 ? static_cast<std::size_t>(e.name_length) : (e.name.size() + 1) * 2));
        bytes[at + 66] = e.type;
        bytes[at + 67] = e.colour;
        put32(at + 68, e.left);
        put32(at + 72, e.right);
        put32(at + 76, e.child);
        put32(at + 116, e.start);
        put64(at + 120, e.size);
    }

    // The FAT in the first sectors, then the directory holding `entries` (the first is
    // usually the root), then `data_sectors` zeroed sectors from data_start.
    static CfbImage with_directory(const std::vector<Entry>& entries, std::uint32_t data_sectors = 0,
                                   std::uint16_t shift = 9) {
        const std::uint32_t size = std::uint32_t(1) << shift;
        const std::uint32_t per_sector = size / 128;
        const std::uint32_t directory_sectors = std::uint32_t((entries.size() + per_sector - 1) / per_sector);
        std::uint32_t fat_count = 1;
        while (std::uint64_t(fat_count) * (size / 4) < fat_count + directory_sectors + data_sectors) ++fat_count;
        CfbImage image(fat_count + directory_sectors + data_sectors, shift);
        for (std::uint32_t s = 0; s < fat_count; ++s) image.add_fat_sector(s);
        image.chain_range(fat_count, directory_sectors);
        image.put32(48, fat_count);
        for (std::size_t i = 0; i < entries.size(); ++i)
            image.entry(fat_count + std::uint32_t(i / per_sector), std::uint32_t(i % per_sector), entries[i]);
        image.data_start = fat_count + directory_sectors;
        return image;
    }
    std::uint32_t data_start = 0;  // set by with_directory

    static Entry root(std::uint32_t child = kFree) { return {.name = u"Root Entry", .type = 5, .child = child}; }
};

}  // namespace brevane::testing
