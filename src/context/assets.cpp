// The embedded asset store: exact look-ups and Brotli decoding on every request.
#include "assets.h"

#include <brotli/decode.h>

#include <memory>
#include <new>

namespace brevane {
namespace {

constexpr std::size_t kDecodeChunkBytes = 4096;

struct DecoderDeleter {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

// The whole decoded stream, or nothing. Only the decoder's success result counts: a
// truncated stream ends as "needs more input", which is as much a failure as an error.
std::optional<std::vector<std::uint8_t>> decode_brotli(std::span<const std::uint8_t> stream) {
    const std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder) throw std::bad_alloc();
    std::vector<std::uint8_t> out;
    out.reserve(stream.size());
    const std::uint8_t* next_in = stream.data();
    std::size_t available_in = stream.size();
    std::uint8_t chunk[kDecodeChunkBytes] = {};
    for (;;) {
        std::uint8_t* next_out = chunk;
        std::size_t available_out = sizeof chunk;
        const BrotliDecoderResult result =
            BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        out.insert(out.end(), chunk, next_out);
        if (result == BROTLI_DECODER_RESULT_SUCCESS) return out;
        if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) return std::nullopt;
    }
}

}  // namespace

std::optional<std::vector<std::uint8_t>> get_asset(const AssetStore& store, std::string_view path) {
    for (const AssetEntry& entry : store.entries) {
        if (entry.path == path) return decode_brotli(entry.data);
    }
    return std::nullopt;
}

std::span<const AssetEntry> list_assets(const AssetStore& store) { return store.entries; }

std::vector<PolicyHash> page_script_hashes(const AssetStore& store, std::string_view page_path) {
    std::vector<PolicyHash> hashes(store.shared_hashes.begin(), store.shared_hashes.end());
    for (const PageHashes& page : store.page_hashes) {
        if (page.path == page_path) {
            hashes.insert(hashes.end(), page.hashes.begin(), page.hashes.end());
            break;
        }
    }
    return hashes;
}

}  // namespace brevane
