#pragma once
// The value of each base64 digit of the standard alphabet (RFC 4648 section 4), -1 for
// every other byte.
#include <array>
#include <cstdint>

namespace brevane {

inline constexpr std::int8_t kNotBase64 = -1;

inline constexpr std::array<std::int8_t, 256> kBase64Values = [] {
    std::array<std::int8_t, 256> table{};
    table.fill(kNotBase64);
    for (std::uint8_t i = 0; i < 26; ++i) {
        table[std::size_t{'A'} + i] = static_cast<std::int8_t>(i);
        table[std::size_t{'a'} + i] = static_cast<std::int8_t>(26 + i);
    }
    for (std::uint8_t i = 0; i < 10; ++i) table[std::size_t{'0'} + i] = static_cast<std::int8_t>(52 + i);
    table['+'] = 62;
    table['/'] = 63;
    return table;
}();

}  // namespace brevane
