#pragma once
// The temporary name under which an output is written where the system offers no file
// without a name: hidden by its leading ".", and random so two runs never meet.
#include "ascii.h"

#include <cstdint>
#include <random>
#include <string>

namespace brevane {

// ".brevane-<16 hex digits>.tmp", the digits from std::random_device (which throws only
// when the system has no random source). The name may be taken: the caller creates it
// exclusively and tries another.
inline std::string hidden_file_name() {
    std::random_device random;
    std::string name = ".brevane-";
    append_hex(name, std::uint64_t{random()} << 32 | random(), 16);
    return name + ".tmp";
}

}  // namespace brevane
