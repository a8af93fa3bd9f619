#pragma once
// The temporary name under which an output is written where the system offers no file
// without a name: hidden by its leading ".", and random so two runs never meet.
#include "ascii.h"

#include <cstdint>
#include <random>
#include <string>

namespace brevane {

inline std::string hidden_file_name() {
    std::random_device random;
    std::string name = ".brevane-";
    append_hex(name, std::uint64_t{random()} << 32 | random(), 16);
    return name + ".tmp";
}

}  // namespace brevane
