#pragma once
// Base64 in the standard alphabet (RFC 4648 section 4).
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace brevane {

inline constexpr std::string_view kBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of each base64 digit, kNotBase64 for every other byte.
inline constexpr std::int8_t kNotBase64 = -1;

inline constexpr std::array<std::int8_t, 256> kBase64Values = [] {
    std::array<std::int8_t, 256> table{};
    table.fill(kNotBase64);
    for (std::uint8_t i = 0; i < kBase64Alphabet.size(); ++i) {
        table[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<std::int8_t>(i);
    }
    return table;
}();

// `bytes` in base64, padded with '=' to a multiple of four characters. Never fails.
std::string encode_base64(std::span<const std::uint8_t> bytes);

}  // namespace brevane
