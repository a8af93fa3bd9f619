#pragma once
// The command-line mode: one conversion without a window, the report on standard output
// and the outcome as the exit code.
#include <string>
#include <string_view>
#include <vector>

namespace brevane {

inline constexpr std::string_view kRescueFlag = "--rescue-run";
inline constexpr std::string_view kUsageLine =
    "usage: brevane --rescue-run <file.eml|file.msg|file.mbox|folder> <out-dir>\n";

// Every argument except those exactly equal to the flag, in order.
std::vector<std::string_view> strip_rescue_flag(const std::vector<std::string>& arguments);

// Converts the first remaining argument into the folder named by the second and returns
// the exit code: 0 on success, 2 for the usage line or a failed run, 3 when nothing was
// written. The engine's report goes to standard output, messages to standard error.
int run_rescue(const std::vector<std::string>& arguments);

}  // namespace brevane
