#pragma once
// Helpers shared by the engine's tests.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace brevane::testing {

inline std::filesystem::path source_dir() { return BREVANE_SOURCE_DIR; }

// The third-party corpus, or nullopt when this clone has none.
inline std::optional<std::filesystem::path> corpus_dir() {
    const auto dir = source_dir() / "engine" / "tests" / "corpus";
    if (!std::filesystem::is_directory(dir)) return std::nullopt;
    return dir;
}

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

}  // namespace brevane::testing

#define BREVANE_SKIP_WITHOUT_CORPUS(var)                                                   \
    const auto var = ::brevane::testing::corpus_dir();                                     \
    if (!var) GTEST_SKIP() << "engine/tests/corpus is missing; corpus test skipped"
