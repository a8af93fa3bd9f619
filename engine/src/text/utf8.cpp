/*
 * Converts between UTF-8 and other forms. sequence_length checks one multi-byte sequence against
 * the well-formed ranges and, on failure, reports how many bytes to replace.
 * next_non_ascii_code_point, append_utf8_lossy and is_valid_utf8 all decode through it, so they
 * agree on what is ill-formed. append_encoded writes any value up to U+10FFFF, surrogates
 * included, while append_utf8 first maps surrogates and larger values to U+FFFD. UTF-16, as units
 * or as bytes in either order, goes through one template that joins surrogate pairs, and the
 * cutting helpers work on byte offsets.
 */
#include "utf8.h"

#include <cstdint>

namespace brevane {
namespace {

// Length of the well-formed sequence at `pos`, or 0 with `subpart` set to the length of
// the maximal subpart to replace (Unicode Table 3-7 of well-formed byte sequences).
std::size_t sequence_length(std::string_view s, std::size_t pos, std::size_t& subpart, char32_t& cp) {
    // `pos` must be inside `s`; each later byte is bounds-checked in the loop before byte() reads
    // it.
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    const std::uint8_t lead = byte(pos);
    // Set before any return, so a bad lead byte leaves 1 and every failure advances by at least
    // one byte.
    subpart = 1;
    if (lead < 0x80) {
        cp = lead;
        return 1;
    }
    std::size_t length = 0;
    // The range for the first continuation byte; the lead cases below narrow it to exclude
    // overlong forms (E0, F0), surrogates (ED) and values above U+10FFFF (F4).
    std::uint8_t low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        // A sequence cut off by the end of the text fails with subpart counting the lead and the
        // continuation bytes accepted so far.
        if (pos + i >= s.size()) return 0;
        const std::uint8_t b = byte(pos + i);
        // Example: E0 A0 41 accepts A0 (subpart 2), then fails on 41, so E0 A0 becomes one U+FFFD
        // and 41 is read next; E0 80 fails at once with subpart 1.
        if (b < low || b > high) return 0;
        // Only the first continuation byte has a narrowed range; the rest take the full 80..BF.
        low = 0x80;
        high = 0xBF;
        cp = cp << 6 | (b & 0x3F);
        subpart = i + 1;
    }
    return length;
}

// The UTF-8 form of `cp`, a surrogate too; `cp` is at most U+10FFFF.
void append_encoded(std::string& out, char32_t cp) {
    // Example: U+00E9 takes the two-byte branch, C0|03 and 80|29, giving C3 A9.
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | cp >> 6));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | cp >> 12));
        out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | cp >> 18));
        out.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Appends the `count` UTF-16 units that `unit_at` reads as UTF-8; returns how many were
// unpaired surrogates.
template <class UnitAt>
std::size_t append_utf16_units(std::string& out, std::size_t count, UnitAt unit_at, UnpairedSurrogate unpaired) {
    std::size_t unpaired_count = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char32_t unit = unit_at(i);
        if (unit < 0xD800 || unit > 0xDFFF) {
            append_encoded(out, unit);
        } else if (unit <= 0xDBFF && i + 1 < count && unit_at(i + 1) >= 0xDC00 && unit_at(i + 1) <= 0xDFFF) {
            // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
            append_encoded(out, 0x10000 + ((unit - 0xD800) << 10) + (unit_at(i + 1) - 0xDC00));
            ++i;
        } else {
            // Keep writes the surrogate as three bytes starting ED A0..BF, which is_valid_utf8
            // rejects because ED caps that byte at 9F.
            append_encoded(out, unpaired == UnpairedSurrogate::Keep ? unit : kReplacementChar);
            ++unpaired_count;
        }
    }
    return unpaired_count;
}

// UTF-16 `bytes` whose units have their high byte at offset `high_byte` (0 or 1).
std::size_t append_utf16_bytes(std::string& out, std::string_view bytes, std::size_t high_byte) {
    // Reads offsets 2i and 2i+1, in bounds because the count is bytes.size() / 2, so an odd last
    // byte is never read.
    const auto unit_at = [&](std::size_t i) {
        return static_cast<char32_t>(static_cast<std::uint8_t>(bytes[2 * i + high_byte]) << 8 |
                                     static_cast<std::uint8_t>(bytes[2 * i + 1 - high_byte]));
    };
    return append_utf16_units(out, bytes.size() / 2, unit_at, UnpairedSurrogate::Replace);
}

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Byte offset after the first `n` characters of `text`, or its size.
std::size_t offset_after_chars(std::string_view text, std::size_t n) {
    std::size_t pos = 0;
    // Stops at the end, so an n beyond the character count yields text.size(); each ill-formed
    // subpart counts as one character.
    for (std::size_t i = 0; i < n && pos < text.size(); ++i) next_code_point(text, pos);
    return pos;
}

}  // namespace

void append_utf8(std::string& out, char32_t cp) {
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacementChar;
    append_encoded(out, cp);
}

char32_t next_non_ascii_code_point(std::string_view text, std::size_t& pos) {
    std::size_t subpart = 1;
    char32_t cp = 0;
    const std::size_t length = sequence_length(text, pos, subpart, cp);
    // Advancing by the subpart rather than one byte makes each maximal subpart yield exactly one
    // U+FFFD.
    if (length == 0) {
        pos += subpart;
        return kReplacementChar;
    }
    pos += length;
    return cp;
}

void append_utf8_lossy(std::string& out, std::string_view bytes) {
    // Sized for valid input; the output grows past it when a replaced subpart is shorter than the
    // three bytes of U+FFFD.
    out.reserve(out.size() + bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        // Copy the longest well-formed stretch in one go.
        std::size_t start = pos;
        std::size_t subpart = 1;
        char32_t cp = 0;
        std::size_t length = 0;
        while (pos < bytes.size()) {
            if (static_cast<unsigned char>(bytes[pos]) < 0x80) {  // most text: no sequence to check
                ++pos;
                continue;
            }
            // Stops with pos on the lead byte of the ill-formed sequence, so the stretch before it
            // is copied unchanged.
            if ((length = sequence_length(bytes, pos, subpart, cp)) == 0) break;
            pos += length;
        }
        out.append(bytes.substr(start, pos - start));
        // True only after a break; subpart is at least 1, so the outer loop always advances.
        if (pos < bytes.size()) {
            append_utf8(out, kReplacementChar);
            pos += subpart;
        }
    }
}

std::string decode_utf8_lossy(std::string_view bytes) {
    std::string out;
    append_utf8_lossy(out, bytes);
    return out;
}

// Unlike the lossy path, ASCII also goes through sequence_length here; the first ill-formed
// sequence ends the check.
bool is_valid_utf8(std::string_view bytes) {
    std::size_t pos = 0;
    std::size_t subpart = 1;
    char32_t cp = 0;
    while (pos < bytes.size()) {
        const std::size_t length = sequence_length(bytes, pos, subpart, cp);
        if (length == 0) return false;
        pos += length;
    }
    return true;
}

std::string take_chars(std::string_view text, std::size_t n) {
    return std::string(text.substr(0, offset_after_chars(text, n)));
}

std::string skip_chars(std::string_view text, std::size_t n) {
    return std::string(text.substr(offset_after_chars(text, n)));
}

std::string_view utf8_prefix_within(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    // text[max_bytes] exists because text is longer. Example: 61 C3 A9 with max_bytes 2 steps end
    // from 2 back to 1 and returns "a"; continuation bytes all the way back to offset 1 give an
    // empty view.
    std::size_t end = max_bytes;
    while (end > 0 && is_continuation_byte(text[end])) --end;
    return text.substr(0, end);
}

std::string_view utf8_suffix_within(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    // Example: C3 A9 61 with max_bytes 2 starts at 1, skips the continuation byte A9 and returns
    // "a"; a tail of only continuation bytes gives an empty view.
    std::size_t start = text.size() - max_bytes;
    while (start < text.size() && is_continuation_byte(text[start])) ++start;
    return text.substr(start);
}

std::size_t append_utf16(std::string& out, std::u16string_view units, UnpairedSurrogate unpaired) {
    return append_utf16_units(
        out, units.size(), [&](std::size_t i) { return char32_t{units[i]}; }, unpaired);
}

// LE holds each unit's high byte second, at offset 1; BE holds it first.
std::size_t append_utf16le(std::string& out, std::string_view bytes) { return append_utf16_bytes(out, bytes, 1); }

std::size_t append_utf16be(std::string& out, std::string_view bytes) { return append_utf16_bytes(out, bytes, 0); }

}  // namespace brevane
