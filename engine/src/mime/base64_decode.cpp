#include "base64_decode.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "base64.h"
#include "transfer.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace brevane {
namespace {

// The standard alphabet and the URL-safe one (RFC 4648 section 5) read alike.
constexpr auto kBase64 = [] {
    auto table = kBase64Values;
    table['-'] = 62;
    table['_'] = 63;
    return table;
}();

// Where the decoder stands. Each step reads its input bytes before it writes, and writes
// fewer than it read, so the output never overtakes the input when both are the same
// bytes. `bits` holds the last digits read, `waiting` how many of their bits are not
// written yet; at 0 the digits read so far make whole quads (groups of four digits).
struct Base64Cursor {
    const std::uint8_t* in;
    const std::uint8_t* end;
    std::uint8_t* out;
    std::uint32_t bits = 0;
    int waiting = 0;
};

// Reads one byte; a byte outside the alphabet is skipped.
void read_byte(Base64Cursor& at) {
    const std::int8_t value = kBase64[*at.in++];
    if (value == kNotBase64) return;
    at.bits = (at.bits << 6 | static_cast<std::uint32_t>(value)) & 0xFFFFFF;
    at.waiting += 6;
    if (at.waiting >= 8) {
        at.waiting -= 8;
        *at.out++ = static_cast<std::uint8_t>(at.bits >> at.waiting);
    }
}

void decode_scalar(Base64Cursor& at) {
    while (at.in < at.end) {
        // Four alphabet bytes on a quad boundary make three bytes at once. The digits of
        // earlier quads never reach the output again, so `bits` may keep them.
        if (at.waiting == 0 && at.end - at.in >= 4) {
            const int a = kBase64[at.in[0]], b = kBase64[at.in[1]], c = kBase64[at.in[2]], d = kBase64[at.in[3]];
            if ((a | b | c | d) >= 0) {
                const auto value = static_cast<std::uint32_t>(a << 18 | b << 12 | c << 6 | d);
                at.out[0] = static_cast<std::uint8_t>(value >> 16);
                at.out[1] = static_cast<std::uint8_t>(value >> 8);
                at.out[2] = static_cast<std::uint8_t>(value);
                at.out += 3;
                at.in += 4;
                continue;
            }
        }
        read_byte(at);
    }
}

#if defined(__x86_64__)

// The wide path reads 32 bytes at a time with AVX2, after Muła and Lemire, "Faster
// Base64 Encoding and Decoding using AVX2 Instructions" (2017), with tables made for the
// union of the two alphabets. The tables are derived from kBase64 and checked here
// against all 256 byte values, so the wide path cannot read a byte as the scalar one
// does not.
using NibbleTable = std::array<std::uint8_t, 16>;

// A byte is in the alphabet when kLowNibbleBits[low nibble] has the bit of its high
// nibble, kHighNibbleBit[high nibble]. No byte from 0x80 up is, so eight bits do.
constexpr NibbleTable kHighNibbleBit = [] {
    NibbleTable table{};
    for (int high = 0; high < 8; ++high) table[static_cast<std::size_t>(high)] = static_cast<std::uint8_t>(1 << high);
    return table;
}();
constexpr NibbleTable kLowNibbleBits = [] {
    NibbleTable table{};
    for (std::size_t byte = 0; byte < 0x80; ++byte) {
        if (kBase64[byte] != kNotBase64) table[byte & 0xF] |= kHighNibbleBit[byte >> 4];
    }
    return table;
}();
static_assert([] {
    for (std::size_t byte = 0; byte < 256; ++byte) {
        const bool in_alphabet = (kLowNibbleBits[byte & 0xF] & kHighNibbleBit[byte >> 4]) != 0;
        if (in_alphabet != (kBase64[byte] != kNotBase64)) return false;
    }
    return true;
}());

// A digit's value is its byte plus an offset shared by its range of the alphabet. The
// high nibble tells the ranges apart but for '+', '-' and '/' (all 0x2_), and 'O', 'o'
// and '_' (0x4F, 0x6F, 0x5F; '?' and DEL, the other 0x_F, are no digits): a low nibble
// 0xF adds 8 and '-' takes 1, which gives every digit with its own offset its own index.
constexpr std::size_t offset_index(std::size_t byte) {
    return (byte >> 4) + ((byte & 0xF) == 0xF ? 8 : 0) - (byte == '-' ? 1 : 0);
}
constexpr NibbleTable kOffsets = [] {
    NibbleTable table{};
    for (std::size_t byte = 0; byte < 0x80; ++byte) {
        if (kBase64[byte] != kNotBase64) {
            table[offset_index(byte)] = static_cast<std::uint8_t>(kBase64[byte] - static_cast<int>(byte));
        }
    }
    return table;
}();
static_assert([] {
    for (std::size_t byte = 0; byte < 256; ++byte) {
        if (kBase64[byte] != kNotBase64 &&
            static_cast<std::uint8_t>(byte + kOffsets[offset_index(byte)]) != kBase64[byte]) {
            return false;
        }
    }
    return true;
}());

#define BREVANE_AVX2 __attribute__((target("avx2")))

BREVANE_AVX2 __m256i both_lanes(const NibbleTable& table) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table.data())));
}

// A bit for each of the block's bytes outside the alphabet.
BREVANE_AVX2 std::uint32_t outside_alphabet(__m256i block) {
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i low = _mm256_and_si256(block, nibble);
    const __m256i high = _mm256_and_si256(_mm256_srli_epi32(block, 4), nibble);
    const __m256i bits = _mm256_and_si256(_mm256_shuffle_epi8(both_lanes(kLowNibbleBits), low),
                                          _mm256_shuffle_epi8(both_lanes(kHighNibbleBit), high));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bits, _mm256_setzero_si256())));
}

// The 24 bytes that the block's eight quads make, in bytes 0-23; right for every quad of
// alphabet bytes whatever the rest of the block holds.
BREVANE_AVX2 __m256i decode_quads(__m256i block) {
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i high = _mm256_and_si256(_mm256_srli_epi32(block, 4), nibble);
    const __m256i low_is_f =
        _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_and_si256(block, nibble), nibble), _mm256_set1_epi8(8));
    const __m256i is_dash = _mm256_cmpeq_epi8(block, _mm256_set1_epi8('-'));  // -1 where it is
    const __m256i index = _mm256_add_epi8(_mm256_add_epi8(high, low_is_f), is_dash);
    const __m256i digits = _mm256_add_epi8(block, _mm256_shuffle_epi8(both_lanes(kOffsets), index));
    // Digits a b c d make the 24-bit a<<18 | b<<12 | c<<6 | d in each 32-bit lane, whose
    // three bytes are then put in order and the lanes' 12 bytes side by side.
    const __m256i pairs = _mm256_maddubs_epi16(digits, _mm256_set1_epi32(0x01400140));
    const __m256i quads = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
    const __m256i ordered =
        _mm256_shuffle_epi8(quads, _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,  //
                                                    2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
    return _mm256_permutevar8x32_epi32(ordered, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
}

BREVANE_AVX2 __m256i load_block(const std::uint8_t* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

BREVANE_AVX2 void store_24(std::uint8_t* out, __m256i decoded) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(decoded));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_extracti128_si256(decoded, 1));
}

// Writes the first `quads` quads' bytes alone: past them lie input bytes not yet read
// when decoding in place, or nothing of ours.
BREVANE_AVX2 void store_quads(std::uint8_t* out, __m256i decoded, int quads) {
    alignas(32) std::uint8_t buffer[32];
    _mm256_store_si256(reinterpret_cast<__m256i*>(buffer), decoded);
    std::memcpy(out, buffer, static_cast<std::size_t>(quads * 3));
}

// Longer lines gain little from being checked whole (each costs one check of its end).
constexpr std::ptrdiff_t kMaxLineDigits = 1'000;

// A line: `digits` (a multiple of 4) alphabet bytes, then `skipped` bytes outside it.
struct LineShape {
    int digits;
    int skipped;
};

// Decodes the next line when it has the shape of the last one. Where it must start is
// known before its bytes are checked, so lines of one length are read without each
// waiting for the check of the one before.
BREVANE_AVX2 bool decode_line(Base64Cursor& at, LineShape line) {
    const int whole_blocks = line.digits / 32;
    const int tail = line.digits % 32;
    if (tail + line.skipped > 32 || at.end - at.in < (whole_blocks + 1) * 32) return false;
    std::uint32_t outside = 0;
    for (int i = 0; i < whole_blocks; ++i) outside |= outside_alphabet(load_block(at.in + 32 * i));
    const __m256i last = load_block(at.in + 32 * whole_blocks);
    const std::uint64_t line_end = (std::uint64_t{1} << (tail + line.skipped)) - 1;
    const std::uint64_t skipped = ((std::uint64_t{1} << line.skipped) - 1) << tail;
    if (outside != 0 || (outside_alphabet(last) & line_end) != skipped) return false;
    for (int i = 0; i < whole_blocks; ++i) store_24(at.out + 24 * i, decode_quads(load_block(at.in + 32 * i)));
    store_quads(at.out + 24 * whole_blocks, decode_quads(last), tail / 4);
    at.in += line.digits + line.skipped;
    at.out += line.digits / 4 * 3;
    return true;
}

// Decodes 32-byte blocks from a quad boundary while at least 32 bytes are left. A block
// with bytes outside the alphabet gives its whole quads before the first of them; when
// those end on a quad boundary the run of such bytes is skipped and the blocks go on,
// which is what line breaks after every 76 digits give, and the lines after it are
// tried whole. Otherwise the byte-by-byte reading takes over. Exactly the decoded bytes
// are written, each after the bytes it comes from were read.
BREVANE_AVX2 void decode_blocks(Base64Cursor& at) {
    const std::uint8_t* line_start = at.in;
    while (at.end - at.in >= 32) {
        const __m256i block = load_block(at.in);
        const std::uint32_t outside = outside_alphabet(block);
        if (outside == 0) {
            store_24(at.out, decode_quads(block));
            at.in += 32;
            at.out += 24;
            continue;
        }
        const int digits = std::countr_zero(outside);
        store_quads(at.out, decode_quads(block), digits / 4);
        at.in += digits / 4 * 4;
        at.out += digits / 4 * 3;
        if (digits % 4 != 0) return;
        const std::ptrdiff_t line_digits = at.in - line_start;
        const int skipped = std::countr_one(outside >> digits);
        at.in += skipped;
        if (line_digits <= kMaxLineDigits) {
            while (decode_line(at, {static_cast<int>(line_digits), skipped})) {
            }
        }
        line_start = at.in;
    }
}

BREVANE_AVX2 void decode_wide(Base64Cursor& at) {
    while (at.end - at.in >= 32) {
        decode_blocks(at);
        if (at.end - at.in < 32) break;
        // A quad is open: the blocks go on once it is read to its end.
        do read_byte(at);
        while (at.waiting != 0 && at.in < at.end);
    }
    decode_scalar(at);
}

#undef BREVANE_AVX2

#endif

}  // namespace

std::size_t decode_base64_scalar_to(std::string_view encoded, char* out) {
    const auto* in = reinterpret_cast<const std::uint8_t*>(encoded.data());
    Base64Cursor at{in, in + encoded.size(), reinterpret_cast<std::uint8_t*>(out)};
    decode_scalar(at);
    return static_cast<std::size_t>(at.out - reinterpret_cast<std::uint8_t*>(out));
}

std::size_t decode_base64_to(std::string_view encoded, char* out) {
#if defined(__x86_64__)
    static const bool has_avx2 = __builtin_cpu_supports("avx2");
    if (has_avx2) {
        const auto* in = reinterpret_cast<const std::uint8_t*>(encoded.data());
        Base64Cursor at{in, in + encoded.size(), reinterpret_cast<std::uint8_t*>(out)};
        decode_wide(at);
        return static_cast<std::size_t>(at.out - reinterpret_cast<std::uint8_t*>(out));
    }
#endif
    return decode_base64_scalar_to(encoded, out);
}

}  // namespace brevane
