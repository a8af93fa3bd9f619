/*
 * Builds Outlook .msg compound files for benchmarks by threading one CfbBuilder through
 * add_cfb_stream for each stream and finishing with build_cfb. The free helpers produce stream
 * contents: utf16 widens ASCII to two-byte little-endian text, and fixed_properties lays out a
 * zeroed header followed by 16-byte entries. MsgWriter names each stream by its storage path, so
 * nested messages and attachments are written by passing a longer path. build must come after
 * every add, because it moves the builder out.
 */
#pragma once
// Outlook files written by the engine's own container writer, for benchmarks.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cfb.h"
#include "writer.h"

namespace brevane::bench {

// Only ASCII input comes out as the same text, since each byte is simply followed by a zero byte.
inline std::vector<std::uint8_t> utf16(std::string_view ascii) {
    std::vector<std::uint8_t> out;
    for (const char c : ascii) {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(0);
    }
    return out;
}

inline std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// A "__properties_version1.0" stream: the header, then 16-byte entries of type 0x0003.
inline std::vector<std::uint8_t> fixed_properties(
    std::size_t header_bytes, std::initializer_list<std::pair<std::uint16_t, std::uint32_t>> entries) {
    std::vector<std::uint8_t> out(header_bytes, 0);
    for (const auto& [id, value] : entries) {
        // Each entry holds type 3 and the id, both little-endian, then the byte 6, then the value
        // little-endian in bytes 8 to 11. For example, {0x3705, 1} gives 03 00 05 37 06 00 00 00
        // 01 00 00 00 followed by four zeros.
        const std::uint8_t entry[16] = {0x03,
                                        0x00,
                                        std::uint8_t(id),
                                        std::uint8_t(id >> 8),
                                        6,
                                        0,
                                        0,
                                        0,
                                        std::uint8_t(value),
                                        std::uint8_t(value >> 8),
                                        std::uint8_t(value >> 16),
                                        std::uint8_t(value >> 24),
                                        0,
                                        0,
                                        0,
                                        0};
        out.insert(out.end(), entry, entry + 16);
    }
    return out;
}

class MsgWriter {
public:
    // The builder is moved into add_cfb_stream and replaced by what it returns, so each stream is
    // added to the result of the previous call.
    void add(std::vector<std::string> path, const std::vector<std::uint8_t>& data) {
        builder_ = brevane::add_cfb_stream(std::move(builder_), path, data);
    }
    void text(std::vector<std::string> storage, std::string_view tag, std::string_view value) {
        storage.push_back("__substg1.0_" + std::string(tag));
        add(std::move(storage), utf16(value));
    }
    void message(const std::vector<std::string>& storage, std::size_t header_bytes, std::string_view subject,
                 const std::string& body) {
        auto props = storage;
        props.push_back("__properties_version1.0");
        add(std::move(props), fixed_properties(header_bytes, {}));
        text(storage, "001A001F", "IPM.Note");
        text(storage, "0037001F", subject);
        text(storage, "0C1A001F", "Ann Example");
        text(storage, "5D01001F", "ann@example.org");
        text(storage, "1000001F", body);
    }
    void attachment(const std::string& storage, std::string_view name, std::string_view mime_type,
                    const std::vector<std::uint8_t>& data) {
        add({storage, "__properties_version1.0"}, fixed_properties(8, {{0x3705, 1}}));
        text({storage}, "3707001F", name);
        text({storage}, "370E001F", mime_type);
        add({storage, "__substg1.0_37010102"}, data);
    }
    // Moves the builder out, so call it once, after all additions. An empty vector stands for a
    // build that yielded nothing.
    std::vector<std::uint8_t> build() {
        auto bytes = brevane::build_cfb(std::move(builder_));
        return bytes ? std::move(*bytes) : std::vector<std::uint8_t>{};
    }

private:
    brevane::CfbBuilder builder_;
};

}  // namespace brevane::bench
