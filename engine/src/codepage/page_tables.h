#pragma once
// The forms of the compiled-in code-page tables, and the decoders that read them.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "codepage.h"

namespace brevane {

// Code points of the bytes 0x80-0xFF (entry = byte - 0x80); 0 where the page defines none.
using SingleByteTable = std::array<std::uint16_t, 128>;

struct TrailRange {
    std::uint8_t first = 0;
    std::uint8_t last = 0;
};

// A double-byte page as compiled in. `packed` is a base64-digit text of triples, each
// an 18-bit value v: below 0x10000 one code point; 0x10000 + n: n undefined entries;
// 0x20000 + n: n entries counting up from the previous code point.
struct PackedDbcsTable {
    std::string_view packed;
    SingleByteTable single_byte;               // bytes that stand alone as one character
    std::array<TrailRange, 126> trail_ranges;  // per lead byte 0x81-0xFE; (0, 0): not a lead
};

// The unpacked form: one entry per (lead, trail) of each lead's trail range, lead after
// lead; 0 marks a pair the page leaves undefined.
struct DbcsTable {
    std::vector<std::uint16_t> mapping;
    const PackedDbcsTable& source;
    std::array<std::uint32_t, 126> lead_start;  // index in `mapping` of each lead's first trail
};

// Each byte of 0x80-0xFF goes through `table`; an entry of 0 gives U+FFFD and counts.
CodePageText decode_single_byte_page(std::string_view bytes, const SingleByteTable& table);

// An undefined pair, a trail byte outside its lead's range, a lone lead byte at the end
// or a byte that is neither character nor lead gives U+FFFD and counts 1. After a lead
// byte, a trail byte below 0x80 that did not form a character is read again on its own.
CodePageText decode_dbcs(std::string_view bytes, const DbcsTable& table);

// Unpacks `packed.packed`; a final group of fewer than three digits is ignored and any
// character outside the base64 alphabet counts as the digit 63. Never fails.
DbcsTable unpack_dbcs_table(const PackedDbcsTable& packed);

}  // namespace brevane
