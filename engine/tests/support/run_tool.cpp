/*
 * Runs external commands for tests with posix_spawnp, giving each run a private temporary folder.
 * Standard input comes from a file there or from /dev/null, and standard output and error go to
 * files that are read back after the child exits. tool_output reduces a run to its output on
 * success, tools_installed searches PATH before tests call tools, and passes_qpdf_check reads
 * qpdf's exit code and warnings.
 */
#include "run_tool.h"

#include "test_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

extern char** environ;

namespace brevane::testing {
namespace {

// A private folder for one run's standard streams, removed with them.
class StreamFolder {
public:
    // mkdtemp fills in the XXXXXX in place; if it fails, path_ stays empty, which run_tool checks
    // before using the folder.
    StreamFolder() {
        std::string name = (std::filesystem::temp_directory_path() / "brevane-tool-XXXXXX").string();
        if (::mkdtemp(name.data()) != nullptr) path_ = name;
    }
    ~StreamFolder() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    // A copy would delete the same folder a second time when destroyed.
    StreamFolder(const StreamFolder&) = delete;
    StreamFolder& operator=(const StreamFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// An inherited entry is dropped when an addition has the same name, and the additions are
// appended. With {"LANG=C"}, an inherited LANG=en_US.UTF-8 is replaced.
std::vector<std::string> environment_with(const std::vector<std::string>& additions) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const bool replaced = std::any_of(additions.begin(), additions.end(), [&](const std::string& added) {
            const auto name_end = added.find('=');
            return text.substr(0, text.find('=')) == std::string_view(added).substr(0, name_end);
        });
        if (!replaced) entries.emplace_back(text);
    }
    entries.insert(entries.end(), additions.begin(), additions.end());
    return entries;
}

// The pointers point into `words`, so it must outlive the spawn and stay unchanged; the trailing
// null ends argv and envp.
std::vector<char*> pointers_to(std::vector<std::string>& words) {
    std::vector<char*> pointers;
    for (auto& word : words) pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers;
}

bool on_path(std::string_view name) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path == nullptr ? "" : path);
    for (std::string folder; std::getline(folders, folder, ':');) {
        // An empty PATH element stands for the current directory.
        const auto candidate = std::filesystem::path(folder.empty() ? "." : folder) / name;
        // Directories are excluded because X_OK also succeeds on a searchable directory.
        if (::access(candidate.c_str(), X_OK) == 0 && !std::filesystem::is_directory(candidate)) return true;
    }
    return false;
}

}  // namespace

ToolRun run_tool(const std::vector<std::string>& command, const ToolOptions& options) {
    ToolRun run;
    const StreamFolder streams;
    if (command.empty() || streams.path().empty()) return run;
    const auto in_path = streams.path() / "stdin";
    const auto out_path = streams.path() / "stdout";
    const auto err_path = streams.path() / "stderr";
    // The input file is complete before the child starts, so the child never reads a partial file.
    if (options.input) std::ofstream(in_path, std::ios::binary) << *options.input;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Without input, the child reads /dev/null and gets end of file at once instead of inheriting
    // the test's standard input.
    posix_spawn_file_actions_addopen(&actions, 0, options.input ? in_path.c_str() : "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!options.directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.directory.c_str());
    // Copied because pointers_to needs modifiable strings that live until the spawn.
    std::vector<std::string> arguments = command;
    std::vector<std::string> environment = environment_with(options.environment);
    const auto argv = pointers_to(arguments);
    const auto envp = pointers_to(environment);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        // Retries a wait interrupted by a signal, so the status is always the child's.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // A child killed by a signal reports 128 plus its number, so SIGKILL gives 137.
        run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = read_file(out_path);
    run.err = read_file(err_path);
    return run;
}

std::optional<std::string> tool_output(const std::vector<std::string>& command, const ToolOptions& options) {
    ToolRun run = run_tool(command, options);
    // Standard error is discarded, and any failure, including a failed spawn, becomes nullopt.
    if (run.exit_code != 0) return std::nullopt;
    return std::move(run.out);
}

::testing::AssertionResult tools_installed(std::initializer_list<std::string_view> names) {
    std::string missing;
    for (const std::string_view name : names) {
        if (!on_path(name)) missing += (missing.empty() ? "" : ", ") + std::string(name);
    }
    if (missing.empty()) return ::testing::AssertionSuccess();
    // Every missing name is listed, comma-separated, in one failure message.
    return ::testing::AssertionFailure() << "not installed: " << missing << " (run tools/install-deps.sh test)";
}

bool passes_qpdf_check(const std::filesystem::path& pdf) {
    const ToolRun check = run_tool({"qpdf", "--check", pdf.string()});
    if (check.exit_code == 0) return true;
    // Exit code 3 is still accepted when every WARNING line is about stream data decoding; any
    // other warning, or any other nonzero code, fails.
    if (check.exit_code != 3) return false;  // 3: warnings only
    std::istringstream lines(check.out + check.err);
    for (std::string line; std::getline(lines, line);) {
        const bool warning = line.find("WARNING") != std::string::npos;
        const bool about_image_data = line.find("error decoding stream data") != std::string::npos ||
                                      line.find("re-processed without filtering") != std::string::npos;
        if (warning && !about_image_data) return false;
    }
    return true;
}

}  // namespace brevane::testing
