/*
 * Runs the command-line mode: strips the rescue flag, converts the first remaining argument into
 * the folder named by the second with the report streamed to standard output, and turns the
 * outcome into an exit code.
 */
#include "rescue.h"

#include <cstdio>

#include <brevane/convert.h>

namespace brevane {
namespace {

// Standard output is line-buffered (set up at entry), so each line leaves whole.
class StdoutReport final : public ReportWriter {
public:
    bool write_fmt(std::string_view line) override {
        // Reports success only when every byte of the line was written; a short write returns
        // false.
        return std::fwrite(line.data(), 1, line.size(), stdout) == line.size();
    }
};

void write_stderr(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }

}  // namespace

std::vector<std::string_view> strip_rescue_flag(const std::vector<std::string>& arguments) {
    std::vector<std::string_view> remaining;
    for (const std::string& argument : arguments) {
        if (argument != kRescueFlag) remaining.push_back(argument);
    }
    return remaining;
}

int run_rescue(const std::vector<std::string>& arguments) {
    const std::vector<std::string_view> remaining = strip_rescue_flag(arguments);
    // The flag plus a single path, for instance, leaves one argument, which gives the usage line
    // and exit code 2.
    if (remaining.size() < 2) {
        write_stderr(kUsageLine);
        return 2;
    }
    StdoutReport report;
    const auto result = convert_emails(remaining[0], remaining[1], report);
    if (result) return 0;
    write_stderr(result.error().message + "\n");
    return result.error().kind == ConvertErrorKind::NothingWritten ? 3 : 2;
}

}  // namespace brevane
