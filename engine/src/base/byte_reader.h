#pragma once
// A bounds-checked cursor over hostile bytes. It never reads or moves past the end,
// and once a read fails every later read fails too, so a run of fields can be read
// first and checked once.
#include <cstdint>
#include <span>

namespace brevane {

struct ByteReader {
    std::span<const std::uint8_t> bytes;
    std::uint64_t pos = 0;  // never beyond bytes.size()
    bool failed = false;    // sticky

    std::uint64_t remaining() const { return bytes.size() - pos; }

    std::span<const std::uint8_t> take(std::uint64_t n) {
        if (failed || n > remaining()) {
            failed = true;
            return {};
        }
        pos += n;
        return bytes.subspan(pos - n, n);
    }
    bool skip(std::uint64_t n) { return take(n).size() == n && !failed; }
    // Moves to an absolute offset; fails beyond the end.
    bool seek(std::uint64_t offset) {
        if (failed || offset > bytes.size()) {
            failed = true;
            return false;
        }
        pos = offset;
        return true;
    }

    std::uint8_t u8() {
        auto b = take(1);
        return b.empty() ? 0 : b[0];
    }
    std::uint16_t u16le() {
        auto b = take(2);
        return b.empty() ? 0 : std::uint16_t(b[0] | b[1] << 8);
    }
    std::uint32_t u32le() {
        auto b = take(4);
        return b.empty() ? 0 : std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
    }
    std::uint64_t u64le() {
        const std::uint64_t low = u32le();
        const std::uint64_t high = u32le();
        return failed ? 0 : low | high << 32;
    }
    std::uint16_t u16be() {
        auto b = take(2);
        return b.empty() ? 0 : std::uint16_t(b[0] << 8 | b[1]);
    }
    std::uint32_t u32be() {
        auto b = take(4);
        return b.empty() ? 0 : std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | std::uint32_t(b[3]);
    }
};

}  // namespace brevane
