#pragma once
// Views of the same memory as bytes or as text, without a copy.
#include <cstdint>
#include <span>
#include <string_view>

namespace brevane {

// The same bytes as text. Never fails; the text lives as long as the bytes.
inline std::string_view as_text(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The same text as bytes. Never fails; the bytes live as long as the text.
inline std::span<const std::uint8_t> as_byte_span(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The same writable bytes as writable text, for decoding in place. Never fails.
inline std::span<char> as_writable_text(std::span<std::uint8_t> bytes) {
    return {reinterpret_cast<char*>(bytes.data()), bytes.size()};
}

// The bytes of `whole` that `part`, a view into them, covers, to write to.
inline std::span<char> writable_part(std::span<char> whole, std::string_view part) {
    return whole.subspan(static_cast<std::size_t>(part.data() - whole.data()), part.size());
}

}  // namespace brevane
