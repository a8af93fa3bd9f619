#pragma once
// A bounds-checked cursor over hostile bytes. It never reads or moves past the end,
// and once a read fails every later read fails too, so a run of fields can be read
// first and checked once. Positional reads and sub-readers leave the cursor where it is.
#include <cstdint>
#include <optional>
#include <span>

namespace brevane {

struct ByteReader {
    std::span<const std::uint8_t> bytes;
    std::uint64_t pos = 0;  // never beyond bytes.size()
    bool failed = false;    // sticky

    // The bytes after the cursor.
    std::uint64_t remaining() const { return bytes.size() - pos; }

    // The next `n` bytes, the cursor moved past them; empty, and the reader failed, when
    // fewer remain or it has failed.
    std::span<const std::uint8_t> take(std::uint64_t n) {
        if (failed || n > remaining()) {
            failed = true;
            return {};
        }
        pos += n;
        return bytes.subspan(pos - n, n);
    }
    // Moves past `n` bytes; false, and the reader failed, when fewer remain.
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

    // The next field, little- (le) or big-endian (be); 0 once the reader has failed.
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
        return b.empty() ? 0
                         : std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                               std::uint32_t(b[3]) << 24;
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
        return b.empty() ? 0
                         : std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 |
                               std::uint32_t(b[3]);
    }
    // Two's complement, as the formats store signed fields.
    std::int16_t i16le() { return static_cast<std::int16_t>(u16le()); }
    std::int32_t i32le() { return static_cast<std::int32_t>(u32le()); }
    std::int64_t i64le() { return static_cast<std::int64_t>(u64le()); }
    std::int16_t i16be() { return static_cast<std::int16_t>(u16be()); }

    // A reader over the `length` bytes from `offset`, at its start; failed and empty when
    // they do not lie wholly inside these bytes or this reader has failed.
    ByteReader sub(std::uint64_t offset, std::uint64_t length) const {
        if (failed || offset > bytes.size() || length > bytes.size() - offset) return {{}, 0, true};
        return {bytes.subspan(offset, length)};
    }

    // The field at an absolute offset; nullopt when it does not lie wholly inside the
    // bytes or this reader has failed.
    std::optional<std::uint8_t> u8_at(std::uint64_t offset) const { return read_at(offset, &ByteReader::u8); }
    std::optional<std::uint16_t> u16le_at(std::uint64_t offset) const { return read_at(offset, &ByteReader::u16le); }
    std::optional<std::uint32_t> u32le_at(std::uint64_t offset) const { return read_at(offset, &ByteReader::u32le); }
    std::optional<std::uint64_t> u64le_at(std::uint64_t offset) const { return read_at(offset, &ByteReader::u64le); }
    std::optional<std::uint16_t> u16be_at(std::uint64_t offset) const { return read_at(offset, &ByteReader::u16be); }
    std::optional<std::uint32_t> u32be_at(std::uint64_t offset) const { return read_at(offset, &ByteReader::u32be); }
    std::optional<std::int16_t> i16be_at(std::uint64_t offset) const { return read_at(offset, &ByteReader::i16be); }

private:
    // `read` at `offset` on a sub-reader of the field's size; nullopt when it fails.
    template <class T>
    std::optional<T> read_at(std::uint64_t offset, T (ByteReader::*read)()) const {
        ByteReader field = sub(offset, sizeof(T));
        const T value = (field.*read)();
        if (field.failed) return std::nullopt;
        return value;
    }
};

}  // namespace brevane
