/*
 * Turns bytes stored under a Windows code-page number into UTF-8 and counts the byte sequences the
 * page leaves undefined. decode_code_page picks a decoder by number. UTF-8 and UTF-16LE have
 * decoders of their own, and single-byte pages look up bytes 0x80-0xFF in a 128-entry table.
 * Double-byte pages use a table that is unpacked from its base64-digit form the first time it is
 * needed. Any other number falls to Latin-1. The UTF-8, single-byte and double-byte decoders all
 * replace through append_replacement, so each U+FFFD they write is counted exactly once.
 */
#include "codepage.h"

#include "base64.h"
#include "codepage_tables.h"
#include "page_tables.h"
#include "utf8.h"

namespace brevane {
namespace {

namespace t = codepage_tables;

// The three UTF-8 bytes of U+FFFD. They also tell a U+FFFD written in the input apart from one
// that next_code_point returns for an ill-formed sequence.
constexpr std::string_view kEncodedReplacement = "\xEF\xBF\xBD";

std::uint8_t byte_at(std::string_view bytes, std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); }

void append_replacement(CodePageText& result) {
    result.text.append(kEncodedReplacement);
    ++result.undefined_count;
}

// UTF-8 with U+FFFD per maximal ill-formed subpart, counting the replacements; a U+FFFD
// that the input itself holds is text, not a replacement.
CodePageText decode_utf8_counting(std::string_view bytes) {
    CodePageText result;
    result.text.reserve(bytes.size());
    // Well-formed text is not copied code point by code point; the pending stretch is only
    // appended when a replacement interrupts it or the input ends.
    std::size_t copied = 0;  // start of the well-formed stretch not yet copied
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t start = pos;
        // Any other code point, or a U+FFFD spelled out as these exact three bytes, stays in the
        // pending stretch; only an ill-formed sequence ends it.
        if (next_code_point(bytes, pos) != kReplacementChar ||
            bytes.substr(start, pos - start) == kEncodedReplacement) {
            continue;
        }
        // The good bytes before the bad sequence go first, then the whole span from start to pos
        // becomes one U+FFFD.
        result.text.append(bytes.substr(copied, start - copied));
        append_replacement(result);
        copied = pos;
    }
    // This copies the tail after the last replacement; with no replacements it copies the whole
    // input in a single append.
    result.text.append(bytes.substr(copied));
    return result;
}

// Latin-1 maps every byte, so undefined_count is always 0.
CodePageText decode_latin1_page(std::string_view bytes) { return {decode_latin1(bytes), 0}; }

CodePageText decode_windows_1252_page(std::string_view bytes) {
    CodePageText result;
    decode_windows_1252(bytes, result.text);
    return result;
}

// Each page is unpacked the first time a text needs it; the function-local static of
// each instance makes that happen exactly once, and a second thread waits until it is done.
template <const PackedDbcsTable& packed>
const DbcsTable& dbcs_table() {
    static const DbcsTable table = unpack_dbcs_table(packed);
    return table;
}

// A byte outside the alphabet reads as the last digit.
std::uint32_t base64_digit(char c) {
    // The cast to uint8_t keeps a negative char from indexing below the table.
    const std::int8_t value = kBase64Values[static_cast<std::uint8_t>(c)];
    return value == kNotBase64 ? 63 : static_cast<std::uint32_t>(value);
}
bool is_surrogate(char32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

}  // namespace

std::string decode_latin1(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) append_utf8(out, static_cast<std::uint8_t>(c));
    return out;
}

void decode_windows_1252(std::string_view bytes, std::string& out) {
    out.reserve(out.size() + bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        // Only 0x80-0x9F differ from Latin-1. Byte 0x80 takes kWindows1252High[0] = 0x20AC, while
        // byte 0xE9 passes through as U+00E9.
        append_utf8(out, byte >= 0x80 && byte <= 0x9F ? kWindows1252High[byte - 0x80] : char32_t(byte));
    }
}

CodePageText decode_code_page(std::uint32_t code_page, std::string_view bytes) {
    switch (code_page) {
    case 65001:
        return decode_utf8_counting(bytes);
    case 1200:
        return decode_utf16le(bytes);
    case 1250:
        return decode_single_byte_page(bytes, t::kCp1250);
    case 1251:
        return decode_single_byte_page(bytes, t::kCp1251);
    case 1253:
        return decode_single_byte_page(bytes, t::kCp1253);
    case 1254:
        return decode_single_byte_page(bytes, t::kCp1254);
    case 1255:
        return decode_single_byte_page(bytes, t::kCp1255);
    case 1256:
        return decode_single_byte_page(bytes, t::kCp1256);
    case 1257:
        return decode_single_byte_page(bytes, t::kCp1257);
    case 1258:
        return decode_single_byte_page(bytes, t::kCp1258);
    case 0:
    case 1252:
        return decode_windows_1252_page(bytes);
    case 932:
        return decode_dbcs(bytes, dbcs_table<t::kPacked932>());
    case 936:
    case 20936:
    case 51936:
        return decode_dbcs(bytes, dbcs_table<t::kPacked936>());
    case 949:
    case 51949:
        return decode_dbcs(bytes, dbcs_table<t::kPacked949>());
    case 950:
        return decode_dbcs(bytes, dbcs_table<t::kPacked950>());
    default:
        return decode_latin1_page(bytes);  // 20127, 28591 and every unsupported page
    }
}

CodePageText decode_single_byte_page(std::string_view bytes, const SingleByteTable& table) {
    CodePageText result;
    result.text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint8_t b = byte_at(bytes, i);
        if (b < 0x80) {
            result.text.push_back(static_cast<char>(b));
        } else if (const char32_t cp = table[b - 0x80]; cp != 0) {
            append_utf8(result.text, cp);
        } else {
            append_replacement(result);
        }
    }
    return result;
}

CodePageText decode_utf16le(std::string_view bytes) {
    CodePageText result;
    result.text.reserve(bytes.size());
    // Five bytes, for example, give 5 % 2 = 1 for the unpaired last byte, plus whatever count
    // append_utf16le returns for the first four.
    result.undefined_count = bytes.size() % 2 + append_utf16le(result.text, bytes);
    return result;
}

CodePageText decode_dbcs(std::string_view bytes, const DbcsTable& table) {
    CodePageText result;
    result.text.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::uint8_t b = byte_at(bytes, pos);
        if (b < 0x80) {
            result.text.push_back(static_cast<char>(b));
            ++pos;
            continue;
        }
        // A byte that the page defines as a character of its own is taken as that character before
        // any lead-byte check.
        if (const char32_t single = table.source.single_byte[b - 0x80]; single != 0) {
            append_utf8(result.text, single);
            ++pos;
            continue;
        }
        // Only 0x81-0xFE can lead; any other byte gets the default (0, 0) range and so is not a
        // lead.
        const TrailRange range = b >= 0x81 && b <= 0xFE ? table.source.trail_ranges[b - 0x81] : TrailRange{};
        const bool is_lead = range.first != 0 || range.last != 0;
        // A lead byte at the very end has no trail, so it costs one replacement and one byte.
        if (!is_lead || pos + 1 == bytes.size()) {
            append_replacement(result);
            ++pos;
            continue;
        }
        const std::uint8_t trail = byte_at(bytes, pos + 1);
        if (trail >= range.first && trail <= range.last) {
            // Lead start plus the trail's offset in its range. With lead_start 500, first 0x40 and
            // trail 0x45, the index is 505.
            const std::size_t index = std::size_t{table.lead_start[b - 0x81]} + (trail - range.first);
            // The bounds check covers a packed text shorter than the ranges imply. A surrogate
            // value is treated as undefined, since it cannot stand alone as a code point.
            if (index < table.mapping.size() && table.mapping[index] != 0 && !is_surrogate(table.mapping[index])) {
                append_utf8(result.text, table.mapping[index]);
                pos += 2;
                continue;
            }
        }
        // An ASCII byte after a lead byte is a character of its own, so it is read again.
        append_replacement(result);
        // A trail of 0x80 or above is consumed along with its lead, so one U+FFFD stands for both
        // bytes.
        pos += trail >= 0x80 ? 2 : 1;
    }
    return result;
}

DbcsTable unpack_dbcs_table(const PackedDbcsTable& packed) {
    DbcsTable table{{}, packed, {}};
    std::uint16_t last = 0;
    const std::string_view digits = packed.packed;
    // Three digits of 6 bits each, the most significant first. Digit values 1, 0, 5 give 0x1005,
    // an explicit code point.
    for (std::size_t i = 0; i + 3 <= digits.size(); i += 3) {
        const std::uint32_t v =
            base64_digit(digits[i]) << 12 | base64_digit(digits[i + 1]) << 6 | base64_digit(digits[i + 2]);
        if (v < 0x10000) {
            last = static_cast<std::uint16_t>(v);
            table.mapping.push_back(last);
        } else if (v < 0x20000) {
            // A run of n zeros. `last` is untouched, so a following count-up continues from the
            // last explicit or counted code point.
            table.mapping.insert(table.mapping.end(), v - 0x10000, 0);
        } else {
            // With last 0x4E00, v 0x20003 pushes 0x4E01, 0x4E02 and 0x4E03, leaving last at
            // 0x4E03.
            for (std::uint32_t n = v - 0x20000; n > 0; --n) table.mapping.push_back(++last);
        }
    }
    std::uint32_t total = 0;
    // A running sum of range sizes in lead order, which matches how `mapping` is laid out. If lead
    // 0x81 has the range 0x40-0xFE (191 entries), lead 0x82 starts at 191; non-leads and inverted
    // ranges take no slots.
    for (std::size_t lead = 0; lead < table.lead_start.size(); ++lead) {
        table.lead_start[lead] = total;
        const TrailRange range = packed.trail_ranges[lead];
        if (range.first <= range.last && (range.first != 0 || range.last != 0)) total += range.last - range.first + 1u;
    }
    return table;
}

}  // namespace brevane
