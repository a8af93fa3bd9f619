// Compressed RTF ([MS-OXRTFCP]): a 16-byte header, then LZFu-compressed or stored RTF.
#include "rtf.h"

#include <algorithm>
#include <array>

#include "ascii.h"
#include "byte_reader.h"
#include "bytes.h"

namespace brevane {
namespace {

// COMPTYPE is read as a little-endian 32-bit value, so these constants are the four tag bytes in
// stream order.
constexpr std::uint32_t kTypeCompressed = 0x75465A4C;  // "LZFu"
constexpr std::uint32_t kTypeStored = 0x414C454D;      // "MELA"
constexpr std::uint64_t kHeaderBytes = 16;
// Caps the up-front reservation so that a huge RAWSIZE in the header cannot allocate memory before
// the data has produced any output.
constexpr std::uint64_t kMaxReservedBytes = std::uint64_t{64} << 20;
// Offsets are 12 bits (word >> 4), so every offset addresses a slot of this 4096-byte ring.
constexpr std::size_t kRingBytes = 4096;

// The ring's initial content ([MS-OXRTFCP] section 3.1.3.1); 207 bytes.
constexpr std::string_view kInitialDictionary =
    "{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}{\\f0\\fnil \\froman \\fswiss \\fmodern "
    "\\fscript \\fdecor MS Sans SerifSymbolArialTimes New RomanCourier{\\colortbl\\red0\\green0"
    "\\blue0\r\n\\par \\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx";
static_assert(kInitialDictionary.size() == 207);

void note_cut(std::vector<std::string>& notes, std::uint64_t max_bytes) {
    // Only whole mebibytes are printed, which is exact because max_bytes is a whole number of MiB.
    notes.push_back("compressed RTF body larger than " + to_decimal(max_bytes >> 20) + " MiB; the rest was dropped");
}

// Decoding stops at the end marker, at the end of the input, once the output holds
// more than raw_size + 16 bytes (raw_size 0: no such limit) or past max_bytes.
std::string decode_lzfu(std::span<const std::uint8_t> data, std::uint32_t raw_size, std::uint64_t max_bytes,
                        std::vector<std::string>& notes) {
    std::array<std::uint8_t, kRingBytes> ring{};
    std::ranges::copy(kInitialDictionary, ring.begin());
    // Literal bytes and copies are written into the ring right after the dictionary, starting at
    // slot 207.
    std::size_t write = kInitialDictionary.size();

    // A token of at most 2 input bytes yields at most 17 output bytes.
    const std::uint64_t producible = data.size() / 2 * 17 + 17;
    std::string out;
    // The reservation is the least of three values. For example, 100 data bytes allow 50 * 17 + 17
    // = 867 output bytes, so a RAWSIZE of 5000 reserves 867.
    out.reserve(std::min({std::uint64_t{raw_size}, kMaxReservedBytes, producible}));
    // For example, a RAWSIZE of 1000 with the default cap gives a limit of 1016. A RAWSIZE of 0
    // leaves only max_bytes.
    const std::uint64_t limit = raw_size == 0 ? max_bytes : std::min<std::uint64_t>(raw_size + 16ull, max_bytes);

    ByteReader in{data};
    while (in.remaining() > 0) {
        // Each control byte governs the next eight tokens, least significant bit first: a 0 bit is
        // one literal byte, a 1 bit is a two-byte reference.
        const std::uint8_t control = in.u8();
        for (int bit = 0; bit < 8; ++bit) {
            if ((control >> bit & 1) == 0) {
                if (in.remaining() < 1) return out;
                const std::uint8_t byte = in.u8();
                out.push_back(static_cast<char>(byte));
                ring[write] = byte;
                write = (write + 1) % kRingBytes;
            } else {
                if (in.remaining() < 2) return out;
                // The reference is big-endian. For example, 0x0C35 gives offset 0x0C3 (195) and
                // length 5 + 2 = 7, so lengths run from 2 to 17.
                const std::uint16_t word = in.u16be();
                const std::size_t offset = word >> 4;
                const std::size_t length = (word & 0xF) + 2u;
                // A reference pointing at the current write position is the end marker.
                if (offset == write) return out;
                char copied[17];
                // Copying byte by byte while writing into the ring lets a reference overlap the
                // write position and repeat bytes it has just produced.
                for (std::size_t k = 0; k < length; ++k) {
                    const std::uint8_t byte = ring[(offset + k) % kRingBytes];
                    copied[k] = static_cast<char>(byte);
                    ring[write] = byte;
                    write = (write + 1) % kRingBytes;
                }
                out.append(copied, length);
            }
            // The limit is checked after each whole token. Only the max_bytes cap trims to the
            // exact size and adds a note; the raw_size + 16 cap returns the output as it is.
            if (out.size() > limit) {
                if (limit == max_bytes) {
                    out.resize(max_bytes);
                    note_cut(notes, max_bytes);
                }
                return out;
            }
        }
    }
    return out;
}

std::string hex_text(std::uint32_t value) {
    std::string text;
    append_hex(text, value, 8);
    return text;
}

}  // namespace

std::expected<std::string, std::string> decompress_rtf(std::span<const std::uint8_t> stream,
                                                       std::vector<std::string>& notes, std::uint64_t max_bytes) {
    if (stream.size() < kHeaderBytes) return std::unexpected("shorter than the 16-byte header");
    ByteReader header{stream};
    // The fields are COMPSIZE, RAWSIZE and COMPTYPE; the fourth field, the CRC, is never read.
    const std::uint32_t comp_size = header.u32le();
    const std::uint32_t raw_size = header.u32le();
    const std::uint32_t comp_type = header.u32le();
    if (comp_type != kTypeCompressed && comp_type != kTypeStored)
        return std::unexpected("unknown compression type 0x" + hex_text(comp_type));
    // COMPSIZE counts the bytes after its own field, so it must cover the 12 remaining header
    // bytes. A value of 12 gives empty data.
    if (comp_size < kHeaderBytes - 4)
        return std::unexpected("COMPSIZE " + to_decimal(comp_size) + " ends inside the 16-byte header");
    // A stream shorter than COMPSIZE claims is read only as far as it goes.
    const std::uint64_t data_end = std::min<std::uint64_t>(std::uint64_t{comp_size} + 4, stream.size());
    const auto data = stream.subspan(kHeaderBytes, data_end - kHeaderBytes);
    if (comp_type == kTypeCompressed) return decode_lzfu(data, raw_size, max_bytes, notes);

    // Stored data is the smaller of the data and RAWSIZE, and is then cut at max_bytes.
    std::uint64_t taken = std::min<std::uint64_t>(data.size(), raw_size);
    if (taken > max_bytes) {
        taken = max_bytes;
        note_cut(notes, max_bytes);
    }
    return std::string(as_text(data.first(taken)));
}

}  // namespace brevane
