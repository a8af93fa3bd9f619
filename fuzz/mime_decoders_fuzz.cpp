// The header and transfer decoders never read past their input, never grow beyond their
// bounds (base64 three quarters of the input, quoted-printable the input) and keep
// valid UTF-8 valid. Base64 gives the same bytes on its wide and byte-by-byte paths,
// into a separate buffer and in place.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "base64_decode.h"
#include "header.h"
#include "mime.h"
#include "parameter.h"
#include "transfer.h"
#include "utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string base64 = brevane::decode_base64(bytes);
    if (base64.size() > brevane::max_base64_decoded_size(size)) std::abort();
    std::string scalar(brevane::max_base64_decoded_size(size), '\0');
    scalar.resize(brevane::decode_base64_scalar_to(bytes, scalar.data()));
    if (scalar != base64) std::abort();
    // In place, in a copy of exactly the input's size: the sanitiser catches any access beyond.
    const auto copy = std::make_unique<char[]>(size);
    std::copy(bytes.begin(), bytes.end(), copy.get());
    const std::size_t in_place = brevane::decode_base64_to({copy.get(), size}, copy.get());
    if (std::string_view(copy.get(), in_place) != base64) std::abort();
    if (std::string_view(copy.get(), size).substr(in_place) != bytes.substr(in_place)) std::abort();
    if (brevane::decode_quoted_printable(bytes).size() > size) std::abort();
    const bool valid = brevane::is_valid_utf8(bytes);
    if (valid && !brevane::is_valid_utf8(brevane::decode_encoded_words(bytes))) std::abort();
    for (const auto& [name, value] : brevane::parse_header_block(bytes, "text/plain").fields) {
        if (!brevane::is_valid_utf8(name) || !brevane::is_valid_utf8(value)) std::abort();
    }
    // The first line names the parameter; the rest is the header value.
    const std::size_t line_feed = bytes.find('\n');
    if (line_feed != std::string_view::npos) {
        const auto parameter = brevane::find_header_parameter(bytes.substr(line_feed + 1), bytes.substr(0, line_feed));
        if (parameter && valid && !brevane::is_valid_utf8(*parameter)) std::abort();
    }
    return 0;
}
