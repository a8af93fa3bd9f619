#pragma once
// Views of the same memory as bytes or as text, without a copy.
#include <cstdint>
#include <span>
#include <string_view>

namespace brevane {

inline std::string_view as_text(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

inline std::span<const std::uint8_t> as_byte_span(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace brevane
