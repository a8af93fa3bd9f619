// Compound File work at the sizes a large Outlook message reaches: opening a directory of
// 65,536 entries and reading every stream by path, building a file near the writer's limit,
// and extracting an attached message.
#include <benchmark/benchmark.h>

#include <string>

#include "../engine/tests/support/cfb_image.h"
#include "cfb.h"
#include "writer.h"

namespace {

using brevane::testing::CfbImage;
using Path = std::vector<std::string>;

// Each storage holds one stream, so the directory needs two entries per storage plus the root
// entry.
constexpr std::uint32_t kStorages = 32'767;  // each with one stream: 65,536 entries with the root

// Adding 100,000,000 gives a nine-digit number, and substr(1) drops its leading 1. This leaves i
// zero-padded to eight digits: i = 42 gives "__recip_version1.0_#00000042". Every name therefore
// has the same length, and the names sort in the order of i.
std::string storage_name(std::uint32_t i) { return "__recip_version1.0_#" + std::to_string(100'000'000 + i).substr(1); }

// 4096-byte sectors: the root holds kStorages storages in a balanced sibling tree, each
// storage one 64-byte stream in the mini stream.
const std::vector<std::uint8_t>& many_storages() {
    // The image is built once, on the first call, and shared by every iteration, so building it is
    // never timed.
    static const std::vector<std::uint8_t> file = [] {
        // Index 0 is the root, storage i is at 1 + 2i, and its only stream is at 2 + 2i.
        std::vector<CfbImage::Entry> entries(1 + 2 * kStorages);
        // The lambda recurses through `self`. It makes the middle storage of [low, high) the
        // subtree's top and links the lower half to its left and the upper half to its right. An
        // empty range yields kFree. For example, low 0 and high 3 give mid 1, so entry 3 is the
        // top, with entry 1 on its left and entry 5 on its right.
        const auto balanced = [&](auto& self, std::uint32_t low, std::uint32_t high) -> std::uint32_t {
            if (low >= high) return CfbImage::kFree;
            const std::uint32_t mid = low + (high - low) / 2;
            entries[1 + 2 * mid].left = self(self, low, mid);
            entries[1 + 2 * mid].right = self(self, mid + 1, high);
            return 1 + 2 * mid;
        };
        const std::uint32_t mini_sectors_per_sector = 4096 / 64;
        // Each stream fills exactly one 64-byte mini sector, so 32,767 / 64 = 511 full sectors,
        // plus one for the remainder, gives 512.
        const std::uint32_t stream_sectors = kStorages / mini_sectors_per_sector + 1;
        // One 4-byte mini FAT entry per mini sector means 1,024 entries per sector: 32,767 / 1,024
        // = 31, plus one gives 32 sectors.
        const std::uint32_t mini_fat_sectors = kStorages / 1024 + 1;
        for (std::uint32_t i = 0; i < kStorages; ++i) {
            std::u16string name;
            for (const char c : storage_name(i)) name.push_back(char16_t(c));
            // The stream's start is i, so stream i lives in mini sector i.
            entries[1 + 2 * i] = {.name = name, .type = 1, .child = 2 + 2 * i};
            entries[2 + 2 * i] = {.name = u"__substg1.0_3001001F", .start = i, .size = 64};
        }
        // The tree links are set only after the loop, because the brace assignments in the loop
        // reset left and right on every entry.
        const std::uint32_t top = balanced(balanced, 0, kStorages);
        // The root's size is the whole mini stream: 64 bytes for each storage.
        entries[0] = {.name = u"Root Entry", .type = 5, .child = top, .size = 64ull * kStorages};
        CfbImage image = CfbImage::with_directory(entries, stream_sectors + mini_fat_sectors, 12);
        // The mini stream's sectors begin at data_start, and the mini FAT's sectors follow
        // directly after them.
        const std::uint32_t stream_start = image.data_start, mini_fat_start = stream_start + stream_sectors;
        // Under the Compound File layout, byte 116 of a directory entry holds its starting sector.
        // The root is the first entry of the sector indexed just past the FAT sectors.
        image.put32(image.offset(std::uint32_t(image.fat_sectors.size())) + 116, stream_start);  // the root's stream
        image.chain_range(stream_start, stream_sectors);
        image.chain_range(mini_fat_start, mini_fat_sectors);
        // Header offset 60 holds the first mini FAT sector.
        image.put32(60, mini_fat_start);
        // Every stream is a one-mini-sector chain, so each used mini FAT entry ends its chain. The
        // unused tail of the last mini FAT sector is marked free.
        for (std::uint32_t i = 0; i < mini_fat_sectors * 1024; ++i)
            image.put32(image.offset(mini_fat_start) + 4 * std::uint64_t(i),
                        i < kStorages ? CfbImage::kEnd : CfbImage::kFree);
        // The payload bytes count up modulo 256, so the streams are not all zero.
        for (std::uint64_t i = 0; i < 64ull * kStorages; ++i)
            image.bytes[image.offset(stream_start) + i] = std::uint8_t(i);
        return image.bytes;
    }();
    return file;
}

// Open the container, list the root, then list every storage and read its stream by path.
void BM_OpenAndReadManyStorages(benchmark::State& state) {
    const auto& file = many_storages();
    for (auto _ : state) {
        // Each iteration reopens the container, so parsing the 65,536-entry directory is part of
        // the measured cost.
        const auto reader = brevane::open_cfb(file);
        if (!reader) state.SkipWithError(reader.error().c_str());
        std::uint64_t bytes = 0;
        const auto root = brevane::list_cfb_storage(*reader, {});
        for (const auto& entry : *root) {
            const Path storage = {entry.name};
            bytes += brevane::list_cfb_storage(*reader, storage)->size();
            bytes += brevane::read_cfb_stream(*reader, Path{entry.name, "__substg1.0_3001001F"})->size();
        }
        // Each storage lists one entry and holds a 64-byte stream, adding 65 per storage. The
        // expected total is 65 × 32,767.
        if (bytes != 65ull * kStorages) state.SkipWithError("not every stream was read");
    }
    // Throughput is counted against the whole container once per iteration.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(file.size()));
}
BENCHMARK(BM_OpenAndReadManyStorages)->Unit(benchmark::kMillisecond);

// An attached message of 2,000 streams and about 4.5 MiB, copied out and written.
void BM_ExtractAttachedMessage(benchmark::State& state) {
    const Path attached = {"__attach_version1.0_#00000000", "__substg1.0_3701000D"};
    brevane::CfbBuilder builder;
    // Each add_cfb_stream takes the builder by move and returns it, so the result must be assigned
    // back before the next call.
    builder =
        brevane::add_cfb_stream(std::move(builder), Path{"__properties_version1.0"}, std::vector<std::uint8_t>(32));
    builder = brevane::add_cfb_stream(std::move(builder), Path{attached[0], attached[1], "__properties_version1.0"},
                                      std::vector<std::uint8_t>(24 + 16 * 40));
    // Four streams share each storage (i / 4), which gives 500 storages. Every fourth stream is
    // 9,000 bytes and the rest are 100 bytes: 500 × 9,000 + 1,500 × 100 = 4,650,000 bytes.
    for (std::uint32_t i = 0; i < 2'000; ++i)
        builder = brevane::add_cfb_stream(std::move(builder),
                                          Path{attached[0], attached[1], storage_name(i / 4), storage_name(i)},
                                          std::vector<std::uint8_t>(i % 4 == 0 ? 9'000 : 100, std::uint8_t(i)));
    // The parent file is built and opened before the loop, so only the extraction is timed.
    const auto parent = brevane::build_cfb(std::move(builder));
    const auto reader = brevane::open_cfb(*parent);
    std::uint64_t written = 0;
    for (auto _ : state) {
        const auto out = brevane::extract_embedded_msg(*reader, attached);
        if (!out) state.SkipWithError(out.error().c_str());
        written = out->size();
    }
    // `written` holds the size from the last iteration. Every iteration extracts the same message.
    state.counters["output_bytes"] = double(written);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(written));
}
BENCHMARK(BM_ExtractAttachedMessage)->Unit(benchmark::kMillisecond);

}  // namespace
