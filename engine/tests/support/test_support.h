#pragma once
// Helpers shared by the engine's tests.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "run_tool.h"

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

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The entries of a folder, sorted.
inline std::vector<std::filesystem::path> files_in(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// The SUMMARY line's time and rate vary from run to run.
inline std::string without_timing(const std::string& report) {
    static const std::regex timing(R"( in [0-9]+\.[0-9]{3} s \([0-9]+\.[0-9] msg/s\))");
    return std::regex_replace(report, timing, " in T s (R msg/s)");
}

// A fresh empty folder for one test, removed with everything in it at the end.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& name)
        : path_(std::filesystem::temp_directory_path() / ("brevane-" + name + "-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A small file system of its own, mounted for one test and always unmounted.
class SmallFileSystem {
public:
    SmallFileSystem(const std::filesystem::path& where, std::string_view size) : path_(where) {
        std::filesystem::create_directories(path_);
        const std::string options = "size=" + std::string(size);
        mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0;
        if (!mounted_) error_ = std::strerror(errno);
    }
    ~SmallFileSystem() {
        if (mounted_) ::umount(path_.c_str());
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }

private:
    std::filesystem::path path_;
    bool mounted_ = false;
    std::string error_;
};

}  // namespace brevane::testing
