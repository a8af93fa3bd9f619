#pragma once
// Runs the real brevane program with arguments and captures what it writes.
#include "test_support.h"

#include <filesystem>
#include <string>
#include <vector>

namespace brevane::testing {

inline std::filesystem::path brevane_binary() { return std::filesystem::path(BREVANE_BINARY_DIR) / "src" / "brevane"; }

// The real program with `arguments`; a `launcher` (a program and its arguments, such as
// strace's) runs it under that program.
inline ToolRun run_brevane(const std::vector<std::string>& arguments, const std::vector<std::string>& launcher = {}) {
    std::vector<std::string> command = launcher;
    command.push_back(brevane_binary().string());
    command.insert(command.end(), arguments.begin(), arguments.end());
    return run_tool(command);
}

}  // namespace brevane::testing
