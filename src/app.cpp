#include "app.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "desktop.h"
#include "rescue.h"
#include "utf8.h"

namespace brevane {
namespace {

int fail(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
    return kFatalExit;
}

// The command-line mode, with the guard that turns a fatal failure into exit code 101.
int run_command_line(const std::vector<std::string>& arguments) {
#ifdef _WIN32
    // The Windows C library buffers a line-buffered stream fully; unbuffered, each report
    // line (one write) still leaves whole. Windows raises neither signal below.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
#else
    // A reader that goes away must not kill a run half-way: writes then fail and are ignored.
    std::signal(SIGPIPE, SIG_IGN);
    // Past a file-size limit the write must fail, so the partial PDF is removed, rather
    // than the signal ending the process with the partial file left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
#endif
    try {
        const int code = run_rescue(arguments);
        std::fflush(stdout);
        return code;
    } catch (const std::exception& failure) {
        std::fflush(stdout);
        return fail(std::string("brevane: fatal failure in the command-line mode: ") + failure.what());
    } catch (...) {
        std::fflush(stdout);
        return fail("brevane: fatal failure in the command-line mode: unknown exception");
    }
}

}  // namespace

int run_app(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        std::string argument(argv[i]);
        // A path that is not UTF-8 could not be named in the report or used unchanged.
        if (!is_valid_utf8(argument)) return fail("brevane: an argument is not valid UTF-8 text");
        arguments.push_back(std::move(argument));
    }
    for (const std::string& argument : arguments) {
        if (argument == kRescueFlag) return run_command_line(arguments);
    }
    return run_desktop();
}

}  // namespace brevane
