#pragma once
// The base64 decoder's byte-by-byte reading, apart from decode_base64_to (transfer.h) so the
// tests can hold the wide path, which decode_base64_to takes where the CPU has one,
// against it.
#include <cstddef>
#include <string_view>

namespace brevane {

// Decodes exactly as decode_base64_to does, on every CPU, with the same bounds.
std::size_t decode_base64_scalar_to(std::string_view encoded, char* out);

}  // namespace brevane
