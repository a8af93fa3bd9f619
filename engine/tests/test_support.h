#pragma once
// Helpers shared by the engine's tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevane::testing {

inline std::filesystem::path source_dir() { return BREVANE_SOURCE_DIR; }

// The third-party inputs that the tests read (see its README).
inline std::filesystem::path corpus_dir() { return source_dir() / "engine" / "tests" / "corpus"; }

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
    const std::string s = read_file(path);
    return {s.begin(), s.end()};
}

// Runs a shell command and returns its standard output, or nullopt when it exits non-zero.
inline std::optional<std::string> run_command(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    std::string out;
    char buffer[65536];
    std::size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    if (pclose(pipe) != 0) return std::nullopt;
    return out;
}

inline bool has_command(const std::string& name) {
    return run_command("command -v " + name + " >/dev/null 2>&1").has_value();
}

// Success when every named program is on the PATH; the failure names those that are not.
// A check never goes quietly unrun: `tools/install-deps.sh test` installs them all.
inline ::testing::AssertionResult tools_installed(std::initializer_list<std::string_view> names) {
    std::string missing;
    for (const std::string_view name : names) {
        if (!has_command(std::string(name))) missing += (missing.empty() ? "" : ", ") + std::string(name);
    }
    if (missing.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not installed: " << missing << " (run tools/install-deps.sh test)";
}

}  // namespace brevane::testing
