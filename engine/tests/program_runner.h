#pragma once
// Runs the real brevane program with arguments and captures what it writes.
#include "test_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

extern char** environ;

namespace brevane::testing {

inline std::filesystem::path brevane_binary() { return std::filesystem::path(BREVANE_BINARY_DIR) / "src" / "brevane"; }

struct ProgramRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Runs `command` (a program, found on the PATH when it has no "/", and its arguments).
// Standard output goes to a file (not a terminal), so a missing flush shows.
inline ProgramRun run_program(const std::vector<std::string>& command, const std::filesystem::path& scratch) {
    const auto out_path = scratch / "stdout.txt";
    const auto err_path = scratch / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (const auto& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    ProgramRun run;
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = read_file(out_path);
    run.err = read_file(err_path);
    std::filesystem::remove(out_path);
    std::filesystem::remove(err_path);
    return run;
}

// The real program with `arguments`; a `launcher` (a program and its arguments, such as
// strace's) runs it under that program.
inline ProgramRun run_brevane(const std::vector<std::string>& arguments, const std::filesystem::path& scratch,
                              const std::vector<std::string>& launcher = {}) {
    std::vector<std::string> command = launcher;
    command.push_back(brevane_binary().string());
    command.insert(command.end(), arguments.begin(), arguments.end());
    return run_program(command, scratch);
}

// qpdf --check finds no fault in the file's structure. Image data is placed undecoded, so
// a broken JPEG in an input only raises qpdf's warnings about decoding that stream.
inline bool passes_qpdf_check(const std::filesystem::path& pdf) {
    const std::string command = "out=$(qpdf --check '" + pdf.string() + "' 2>&1); code=$?; [ $code -eq 0 ] || { [ $code -eq 3 ] && "
        "! printf '%s\\n' \"$out\" | grep WARNING | grep -qv 'error decoding stream data\\|re-processed without filtering'; }";
    return run_command(command).has_value();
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
