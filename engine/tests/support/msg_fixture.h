/*
 * Encodes MAPI property values into the byte layouts .msg streams use, and collects stream and
 * storage paths with their contents as text lines in MsgFixture. build() writes those lines to the
 * Perl script and reads back the file it produces. Call stream, storage and the typed helpers in
 * any order, then build. msgconvert_fields runs a Python script over a finished file and decodes
 * its tab-separated, hex-valued output into a map, so tests can compare against an independent
 * reader.
 */
#pragma once
// Builds .msg fixtures stream by stream and writes them with OLE::Storage_Lite, a
// Compound File writer independent of ours.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "test_support.h"
#include "utf8.h"

namespace brevane::testing {

// No terminator is added. Code points above U+FFFF become a surrogate pair: U+1F600 gives 0xF600
// after subtracting 0x10000, so the high unit is 0xD800 + 0x3D = 0xD83D and the low unit is 0xDC00
// + 0x200 = 0xDE00.
inline std::vector<std::uint8_t> utf16le(std::string_view utf8) {
    std::vector<std::uint8_t> out;
    // Writes each 16-bit unit little-endian, low byte first.
    const auto unit = [&](std::uint32_t u) {
        out.push_back(static_cast<std::uint8_t>(u & 0xFF));
        out.push_back(static_cast<std::uint8_t>(u >> 8));
    };
    for (std::size_t pos = 0; pos < utf8.size();) {
        const char32_t cp = next_code_point(utf8, pos);
        if (cp < 0x10000) {
            unit(cp);
        } else {
            unit(0xD800 + ((cp - 0x10000) >> 10));
            unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
    }
    return out;
}

// Copies the bytes unchanged, so 8-bit strings keep whatever encoding the caller gave them.
inline std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// One 16-byte fixed-length property entry: type, id, 4 flag bytes, then `value` as 8 little-endian
// bytes.
struct FixedEntry {
    std::uint16_t prop_type;
    std::uint16_t id;
    std::uint64_t value;
};

// A "__properties_version1.0" stream: `header_bytes` zero bytes, then 16-byte entries.
inline std::vector<std::uint8_t> fixed_stream(std::size_t header_bytes, std::initializer_list<FixedEntry> entries) {
    std::vector<std::uint8_t> out(header_bytes, 0);
    for (const FixedEntry& e : entries) {
        for (int i = 0; i < 2; ++i) out.push_back(static_cast<std::uint8_t>(e.prop_type >> (8 * i)));
        for (int i = 0; i < 2; ++i) out.push_back(static_cast<std::uint8_t>(e.id >> (8 * i)));
        for (int i = 0; i < 4; ++i) out.push_back(i == 0 ? 6 : 0);  // flags: readable, writable
        for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(e.value >> (8 * i)));
    }
    return out;
}

inline std::string tag_name(std::uint16_t id, std::uint16_t prop_type) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string name = "__substg1.0_";
    // The tag puts the id in the high half: id 0x0037 with type 0x001F gives
    // "__substg1.0_0037001F", eight uppercase hex digits.
    const std::uint32_t tag = std::uint32_t{id} << 16 | prop_type;
    for (int shift = 28; shift >= 0; shift -= 4) name.push_back(hex[tag >> shift & 0xF]);
    return name;
}

inline void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A PidTagRtfCompressed stream holding `rtf` stored ("MELA").
inline std::vector<std::uint8_t> stored_rtf(std::string_view rtf) {
    std::vector<std::uint8_t> out;
    // The first size counts everything after that field: the 12 remaining header bytes plus the
    // data.
    put_u32(out, static_cast<std::uint32_t>(rtf.size() + 12));
    put_u32(out, static_cast<std::uint32_t>(rtf.size()));
    put_u32(out, 0x414C454D);
    // The CRC field stays zero.
    put_u32(out, 0);
    out.insert(out.end(), rtf.begin(), rtf.end());
    return out;
}

// A PidTagRtfCompressed stream holding `rtf` as LZFu literals only, which is valid
// compressed data for any decoder (the CRC is left zero).
inline std::vector<std::uint8_t> literal_lzfu(std::string_view rtf) {
    std::vector<std::uint8_t> data;
    for (std::size_t i = 0; i < rtf.size(); ++i) {
        // Each run of up to 8 literals is preceded by a 0x00 control byte, whose clear bits mark
        // literals. So 10 characters take 2 control bytes and 10 literals, and the first field
        // becomes 24.
        if (i % 8 == 0) data.push_back(0x00);
        data.push_back(static_cast<std::uint8_t>(rtf[i]));
    }
    std::vector<std::uint8_t> out;
    put_u32(out, static_cast<std::uint32_t>(data.size() + 12));
    put_u32(out, static_cast<std::uint32_t>(rtf.size()));
    put_u32(out, 0x75465A4C);
    put_u32(out, 0);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// The fields msgconvert reads from a .msg file (see data/msgconvert_fields.py), or
// nullopt when msgconvert fails.
inline std::optional<std::map<std::string, std::string>> msgconvert_fields(const std::filesystem::path& file) {
    const auto script = source_dir() / "engine/tests/data/msgconvert_fields.py";
    const auto out = tool_output({"/usr/bin/python3", script.string(), file.string()});
    // tool_output gives nullopt for any nonzero or signal exit, so a script failure never yields a
    // partial map.
    if (!out) return std::nullopt;
    std::map<std::string, std::string> fields;
    std::istringstream lines(*out);
    std::string line;
    while (std::getline(lines, line)) {
        const auto tab = line.find('\t');
        std::string value;
        // Each line is "name TAB hex"; the value is decoded two hex digits at a time, a trailing
        // odd digit is dropped, and a repeated name keeps its last value.
        for (std::size_t i = tab + 1; i + 1 < line.size(); i += 2)
            value.push_back(static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16)));
        fields[line.substr(0, tab)] = value;
    }
    return fields;
}

// The text in lines_ is the whole fixture, so one MsgFixture can be built more than once.
class MsgFixture {
public:
    // `prefix` is a storage path ending in '/', or empty for the root.
    MsgFixture& stream(std::string path, std::vector<std::uint8_t> data) {
        // Writes one line: path, a tab, two lowercase hex digits per byte, newline. Empty data
        // gives "path\t\n".
        lines_ += path + '\t';
        static constexpr char hex[] = "0123456789abcdef";
        for (std::uint8_t b : data) {
            lines_.push_back(hex[b >> 4]);
            lines_.push_back(hex[b & 0xF]);
        }
        lines_ += '\n';
        return *this;
    }
    MsgFixture& storage(std::string path) {
        // A trailing '/' and no hex digits mark a storage rather than a stream.
        lines_ += path + "/\t\n";
        return *this;
    }
    MsgFixture& unicode(const std::string& prefix, std::uint16_t id, std::string_view text) {
        return stream(prefix + tag_name(id, 0x001F), utf16le(text));
    }
    MsgFixture& string8(const std::string& prefix, std::uint16_t id, std::string_view bytes) {
        return stream(prefix + tag_name(id, 0x001E), bytes_of(bytes));
    }
    MsgFixture& binary(const std::string& prefix, std::uint16_t id, std::vector<std::uint8_t> data) {
        return stream(prefix + tag_name(id, 0x0102), std::move(data));
    }
    MsgFixture& fixed(const std::string& prefix, std::size_t header_bytes, std::initializer_list<FixedEntry> entries) {
        return stream(prefix + "__properties_version1.0", fixed_stream(header_bytes, entries));
    }

    // The file's bytes; empty when the writer failed.
    std::vector<std::uint8_t> build(const std::filesystem::path& file = {}) const {
        // The static counter combined with the process id gives each temporary file a distinct
        // name across calls and across test processes.
        static int counter = 0;
        const auto base = std::filesystem::temp_directory_path() /
                          ("brevane-msg-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
        const auto out = file.empty() ? base.string() + ".msg" : file.string();
        const auto script = source_dir() / "engine/tests/data/write_cfb.pl";
        // Any nonzero exit from the script returns an empty vector, which OPEN_MSG reports with
        // kFixtureWriterFailed.
        if (!tool_output({"perl", script.string(), out}, {.input = lines_})) return {};
        auto bytes = read_bytes(out);
        // Only the temporary file is removed; a caller-given path is left for the caller.
        if (file.empty()) std::filesystem::remove(out);
        return bytes;
    }

private:
    std::string lines_;
};

// What a test says when a fixture could not be written.
inline constexpr std::string_view kFixtureWriterFailed =
    "writing the fixture failed: perl with OLE::Storage_Lite (tools/install-deps.sh test)";

}  // namespace brevane::testing

// Builds `fixture`, opens it with open_msg into `doc` (a const MsgDocument&).
#define OPEN_MSG(doc, fixture)                                                    \
    const auto doc##_file = (fixture).build();                                    \
    ASSERT_FALSE(doc##_file.empty()) << ::brevane::testing::kFixtureWriterFailed; \
    const auto doc##_result = ::brevane::open_msg(doc##_file);                    \
    ASSERT_TRUE(doc##_result.has_value()) << doc##_result.error();                \
    const ::brevane::MsgDocument& doc = *doc##_result
