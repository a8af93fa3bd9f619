/*
 * Decodes base64 and quoted-printable bodies, either into a new string or into a buffer that may
 * be the input itself. The string wrappers size a buffer for the largest possible output and let
 * the decoder cut it to the bytes written. The quoted-printable decoder copies literal runs
 * between '=' signs and turns each valid escape into one byte.
 */
#include "transfer.h"

#include <cstring>

#include "ascii.h"

namespace brevane {
namespace {

// Runs a decoder into a fresh string sized for its largest output.
template <typename Decode>
std::string decode_to_string(std::string_view encoded, std::size_t most, Decode decode) {
    std::string out;
    // resize_and_overwrite shrinks the string to the length the decoder returns.
    out.resize_and_overwrite(most, [&](char* buffer, std::size_t) { return decode(encoded, buffer); });
    return out;
}

}  // namespace

std::size_t decode_quoted_printable_to(std::string_view encoded, char* out) {
    std::size_t written = 0;
    std::size_t pos = 0;
    // Every escape reads three bytes and writes one, so in place the output stays behind.
    const auto copy = [&](std::size_t from, std::size_t count) {
        // memmove, not memcpy, because in place the source and destination can overlap; before the
        // first escape they coincide and nothing moves.
        if (out + written != encoded.data() + from) std::memmove(out + written, encoded.data() + from, count);
        written += count;
    };
    while (pos < encoded.size()) {
        const std::size_t equals = encoded.find('=', pos);
        if (equals == std::string_view::npos) {
            copy(pos, encoded.size() - pos);
            break;
        }
        copy(pos, equals - pos);
        pos = equals + 1;
        // An escape needs two bytes after the '='; a trailing "=" or "=A" at the end is dropped.
        if (pos + 1 < encoded.size()) {
            const int high = hex_digit_value(encoded[pos]);
            const int low = hex_digit_value(encoded[pos + 1]);
            if (high >= 0 && low >= 0) {
                out[written++] = static_cast<char>(high << 4 | low);
                pos += 2;
                continue;
            }
        }
        while (pos < encoded.size() && (encoded[pos] == '\r' || encoded[pos] == '\n')) ++pos;
    }
    return written;
}

std::string decode_base64(std::string_view encoded) {
    return decode_to_string(encoded, max_base64_decoded_size(encoded.size()), decode_base64_to);
}

std::string decode_quoted_printable(std::string_view encoded) {
    return decode_to_string(encoded, encoded.size(), decode_quoted_printable_to);
}

}  // namespace brevane
