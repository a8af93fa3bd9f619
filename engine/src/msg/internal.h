#pragma once
// Helpers shared by the files of the msg module.
#include <cstdint>

namespace brevane::msg_detail {

inline constexpr std::uint16_t kTypeString8 = 0x001E;
inline constexpr std::uint16_t kTypeUnicode = 0x001F;
inline constexpr std::uint16_t kTypeObject = 0x000D;
inline constexpr std::uint16_t kTypeBinary = 0x0102;

}  // namespace brevane::msg_detail
