#pragma once
// The transfer encodings, base64 and quoted-printable, decoded into a new string or in
// place.
#include <cstddef>
#include <string>
#include <string_view>

namespace brevane {

// Lenient base64: '-' and '_' also count, every byte outside the alphabet (padding
// included) is skipped, and leftover bits at the end are dropped.
std::string decode_base64(std::string_view encoded);

// A '=' that starts no escape is dropped with every CR and LF right after it.
std::string decode_quoted_printable(std::string_view encoded);

// The most bytes base64 decoding of `encoded_size` bytes writes: three for each four
// digits, and two for the 18 bits of a last three.
constexpr std::size_t max_base64_decoded_size(std::size_t encoded_size) { return encoded_size / 4 * 3 + 2; }

// The two decoders writing to `out`, which may be `encoded.data()` itself: the output
// never overtakes the input. They return the bytes written, at most
// max_base64_decoded_size(encoded.size()) for base64 and encoded.size() for
// quoted-printable.
std::size_t decode_base64_to(std::string_view encoded, char* out);
std::size_t decode_quoted_printable_to(std::string_view encoded, char* out);

}  // namespace brevane
