// MAPI property streams of a message, recipient or attachment storage ([MS-OXMSG]):
// fixed-size values in "__properties_version1.0", every other value in a stream of its own.
#include "properties.h"

#include <algorithm>

#include "ascii.h"
#include "byte_reader.h"
#include "bytes.h"
#include "codepage.h"

namespace brevane {

using namespace msg_detail;

namespace {

constexpr std::string_view kFixedPropertyStream = "__properties_version1.0";
// Each entry is 2 bytes of type, 2 of id, 4 of flags and 8 of value.
constexpr std::uint64_t kFixedEntryBytes = 16;
constexpr std::uint32_t kCodePageUtf16 = 1200;

// Only decides the supported flag. decode_code_page is called for every page, listed or not.
constexpr std::int32_t kSupportedCodePages[] = {0,    932,  936,  949,  950,   1200,  1250,  1251,  1252,  1253, 1254,
                                                1255, 1256, 1257, 1258, 20127, 20936, 28591, 51936, 51949, 65001};

std::vector<std::string> child_path(std::span<const std::string> path, std::string_view name) {
    std::vector<std::string> out(path.begin(), path.end());
    out.emplace_back(name);
    return out;
}

// Once the budget is spent, every later read returns absent. An oversize stream is refused without
// being charged. Example: with 100 bytes left, a 150-byte stream sets spent, and a 10-byte stream
// after it is refused too.
std::optional<std::vector<std::uint8_t>> read_stream(MsgSource& source, std::span<const std::string> path,
                                                     std::string_view name) {
    if (source.bytes_spent) return std::nullopt;
    auto bytes = read_cfb_stream(source.cfb, child_path(path, name));
    if (!bytes) return std::nullopt;
    if (bytes->size() > source.bytes_left) {
        source.bytes_spent = true;
        return std::nullopt;
    }
    source.bytes_left -= bytes->size();
    return bytes;
}

// Exact, case-sensitive comparison, so a stream is found only if its listed name matches
// property_stream_name's letter case.
bool lists(std::span<const StorageEntry> listing, std::string_view name) {
    return std::ranges::any_of(listing, [&](const StorageEntry& e) { return e.name == name; });
}

void remove_trailing_nuls(std::string& text) {
    while (!text.empty() && text.back() == '\0') text.pop_back();
}

// Integers are little-endian from the start of the 8-byte slot. A boolean looks only at its first
// byte. Other types produce no entry.
std::optional<PropertyValue> fixed_value(std::uint16_t prop_type, std::span<const std::uint8_t> value) {
    ByteReader r{value};
    switch (prop_type) {
    case kTypeInteger16:
        return PropertyValue{PropertyValue::Kind::Int, r.i16le()};
    case kTypeInteger32:
        return PropertyValue{PropertyValue::Kind::Int, r.i32le()};
    case kTypeBoolean:
        return PropertyValue{PropertyValue::Kind::Bool, r.u8() != 0};
    case kTypeInteger64:
        return PropertyValue{PropertyValue::Kind::Long, r.i64le()};
    case kTypeTime:
        return PropertyValue{PropertyValue::Kind::Time, r.i64le()};
    default:
        return std::nullopt;
    }
}

}  // namespace

MsgSource make_msg_source(const CfbReader& cfb) {
    return MsgSource{.cfb = cfb,
                     .bytes_left = 16 * std::uint64_t{cfb.data.size()} + (std::uint64_t{256} << 20),
                     .entries_left = 4 * std::uint64_t{cfb.entries.size()},
                     .messages_left = kMaxAttachedMessages,
                     .bytes_spent = false,
                     .entries_spent = false,
                     .parsed_messages = std::vector<bool>(cfb.entries.size(), false),
                     .extraction = make_extraction_budget(cfb),
                     .unread_attachments = 0,
                     .unextracted_messages = 0};
}

// Follows the same budget rule as read_stream, counting listed entries instead of bytes.
std::optional<std::vector<StorageEntry>> list_msg_storage(MsgSource& source, std::span<const std::string> path) {
    if (source.entries_spent) return std::nullopt;
    auto listing = list_cfb_storage(source.cfb, path);
    if (!listing) return std::nullopt;
    if (listing->size() > source.entries_left) {
        source.entries_spent = true;
        return std::nullopt;
    }
    source.entries_left -= listing->size();
    return listing;
}

std::string property_stream_name(std::uint16_t id, std::uint16_t prop_type) {
    // Example: id 0x0037 with type 0x001F gives tag 0x0037001F, written as 8 hex digits after the
    // prefix.
    const std::uint32_t tag = std::uint32_t{id} << 16 | prop_type;
    std::string name = "__substg1.0_";
    append_hex(name, tag, 8);
    return name;
}

std::vector<FixedProperty> read_fixed_properties(MsgSource& source, std::span<const std::string> path,
                                                 std::uint64_t header_length) {
    const auto stream = read_stream(source, path, kFixedPropertyStream);
    if (!stream) return {};
    std::vector<FixedProperty> properties;
    ByteReader r{*stream};
    // A stream shorter than its header gives no properties at all.
    if (!r.skip(header_length)) return {};
    // Leftover bytes fewer than one entry are ignored. Example: a 32-byte header followed by 40
    // bytes yields 2 entries, and the last 8 bytes are skipped.
    while (r.remaining() >= kFixedEntryBytes) {
        const std::uint16_t prop_type = r.u16le();
        const std::uint16_t id = r.u16le();
        r.skip(4);  // flags
        // take(8) cannot fall short here, since the loop condition left at least 16 bytes before
        // the 8 header bytes were read.
        if (const auto value = fixed_value(prop_type, r.take(8))) properties.push_back({id, prop_type, *value});
    }
    return properties;
}

std::string read_string_property(MsgSource& source, std::span<const std::string> path,
                                 std::span<const StorageEntry> listing, std::uint16_t id, std::uint32_t code_page,
                                 std::vector<std::string>& notes) {
    const std::string unicode_name = property_stream_name(id, kTypeUnicode);
    // The Unicode stream is preferred. If it is listed but unreadable, for instance after the
    // budget is spent, the String8 stream is tried instead.
    if (lists(listing, unicode_name)) {
        if (const auto bytes = read_stream(source, path, unicode_name)) return decode_utf16_property(as_text(*bytes));
    }
    const std::string string8_name = property_stream_name(id, kTypeString8);
    if (!lists(listing, string8_name)) return {};
    const auto bytes = read_stream(source, path, string8_name);
    if (!bytes) return {};
    DecodedText decoded = decode_with_code_page(as_text(*bytes), code_page);
    // The note for an unsupported page is worded by code page alone, so dedup_notes folds repeats
    // into one.
    if (!decoded.supported) {
        notes.push_back("code page " + to_decimal(code_page) + " not supported; 8-bit strings decoded as Latin-1");
    } else if (decoded.undefined_count != 0 && code_page == kCodePageUtf16) {
        // Re-reading UTF-16 bytes as Windows-1252 would garble the whole text for one bad unit.
        notes.push_back("8-bit string had " + to_decimal(decoded.undefined_count) +
                        " undefined sequence(s) in code page 1200; replaced with U+FFFD");
    } else if (decoded.undefined_count != 0) {
        notes.push_back("8-bit string had " + to_decimal(decoded.undefined_count) +
                        " undefined sequence(s) in code page " + to_decimal(code_page) + "; decoded as Windows-1252");
        // The bytes are re-decoded whole as Windows-1252, replacing the first decoding.
        decoded.text = decode_code_page(1252, as_text(*bytes)).text;
    }
    // NUL terminators stored in the stream are stripped, leaving any embedded NULs in place.
    remove_trailing_nuls(decoded.text);
    return std::move(decoded.text);
}

std::optional<std::vector<std::uint8_t>> read_binary_property(MsgSource& source, std::span<const std::string> path,
                                                              std::uint16_t id, std::uint16_t prop_type) {
    return read_stream(source, path, property_stream_name(id, prop_type));
}

DecodedText decode_with_code_page(std::string_view bytes, std::uint32_t code_page) {
    const bool supported =
        std::ranges::find(kSupportedCodePages, static_cast<std::int32_t>(code_page)) != std::end(kSupportedCodePages);
    CodePageText decoded = decode_code_page(code_page, bytes);
    return {std::move(decoded.text), supported, decoded.undefined_count};
}

std::string decode_utf16_property(std::string_view bytes) {
    std::string text = decode_utf16le(bytes).text;
    remove_trailing_nuls(text);
    return text;
}

}  // namespace brevane
