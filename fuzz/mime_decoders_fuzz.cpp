// The header and transfer decoders never read past their input, never grow beyond their
// bounds (base64 three quarters of the input, quoted-printable the input) and keep
// valid UTF-8 valid.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mime.h"
#include "utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (brevane::decode_base64(bytes).size() > size / 4 * 3 + 2) std::abort();
    if (brevane::decode_quoted_printable(bytes).size() > size) std::abort();
    const bool valid = brevane::is_valid_utf8(bytes);
    if (valid && !brevane::is_valid_utf8(brevane::decode_encoded_words(bytes))) std::abort();
    for (const auto& [name, value] : brevane::parse_header_block(bytes).fields) {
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
