#pragma once
// Runs outside programs (the independent tools the tests compare with, and our own
// programs) from an argument vector: no shell, so no quoting and no word splitting.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevane::testing {

struct ToolOptions {
    std::filesystem::path directory{};       // the working directory; empty: ours
    std::vector<std::string> environment{};  // "NAME=value" entries added to ours
    std::optional<std::string> input{};      // standard input; none: /dev/null
};

struct ToolRun {
    int exit_code = -1;  // 128 + the signal when one ended it; -1 when it did not start
    std::string out;
    std::string err;
};

// Runs `command` (a program, found on the PATH when it has no "/", and its arguments).
// Standard output and error go to files, not a terminal, so a missing flush shows.
ToolRun run_tool(const std::vector<std::string>& command, const ToolOptions& options = {});

// The standard output of `command`, or nullopt when it does not exit with 0.
std::optional<std::string> tool_output(const std::vector<std::string>& command, const ToolOptions& options = {});

// Success when every named program is on the PATH; the failure names those that are not.
// A check never goes quietly unrun: `tools/install-deps.sh test` installs them all.
::testing::AssertionResult tools_installed(std::initializer_list<std::string_view> names);

// qpdf --check finds no fault in the file's structure. Image data is placed undecoded, so
// a broken JPEG in an input only raises qpdf's warnings about decoding that stream.
bool passes_qpdf_check(const std::filesystem::path& pdf);

}  // namespace brevane::testing
