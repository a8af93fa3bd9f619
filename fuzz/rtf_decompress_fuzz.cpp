// Compressed RTF: only the known errors, and output bounded by the header and the input.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "byte_reader.h"
#include "msg.h"
#include "rtf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> stream(data, size);
    std::vector<std::string> notes;
    const auto rtf = brevane::decompress_rtf(stream, notes);
    if (!rtf) {
        const std::string& e = rtf.error();
        // Any failure must be one of the three known messages.
        if (e != "shorter than the 16-byte header" && !e.starts_with("unknown compression type 0x") &&
            !e.starts_with("COMPSIZE "))
            std::abort();
        return 0;
    }
    brevane::ByteReader header{stream};
    const std::uint64_t comp_size = header.u32le();
    const std::uint64_t raw_size = header.u32le();
    const std::uint32_t comp_type = header.u32le();
    // COMPSIZE counts from after its own 4 bytes, so the data after the 16-byte header ends at
    // comp_size + 4, capped at the input's size.
    const std::uint64_t available = std::min<std::uint64_t>(comp_size + 4, size) - 16;
    if (comp_type == 0x414C454D) {
        // For this type the output must be exactly min(available, RAWSIZE) bytes.
        if (rtf->size() != std::min(available, raw_size)) std::abort();
    } else {
        // For other types, output is bounded by 17 bytes per two input bytes plus 17, so 100
        // available bytes allow 867. A nonzero RAWSIZE also bounds the output to RAWSIZE + 33.
        if (rtf->size() > available / 2 * 17 + 17) std::abort();
        if (raw_size != 0 && rtf->size() > raw_size + 33) std::abort();
    }
    return 0;
}
