#pragma once
// What sits behind the dispatcher: the commands' jobs, and what they share (the report
// buffer, the engine guard, argument decoding, the JSON text writer, the report text and
// the combined PDF's path).
#include "commands.h"
#include "engine_binding.h"
#include "runtime.h"

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace brevane {

// The same as dispatch_command with a chosen run time and engine, both of which must
// outlive the call's task.
bool dispatch_command_on(CommandCall&& call, TaskRuntime& runtime, const EngineCalls& engine);

// The combined PDF's path: `path` unchanged when its file name (under Windows path syntax,
// either separator) ends in ".pdf" in any ASCII letter case, else `path` + ".pdf".
std::string ensure_pdf_extension(std::string_view path);

// A report as the page shows it: the bytes decoded as UTF-8, each maximal invalid sequence
// replaced by one U+FFFD, then trimmed of Unicode White_Space at both ends.
std::string report_text(std::string_view bytes);

namespace commands_internal {

// How a convert result begins when an error stopped its input (the error follows on the
// same line): what the input wrote before stays, uncounted.
inline constexpr std::string_view kConvertStoppedPrefix = "Could not convert this file. ";

// The in-memory report sink lent to the engine for one call. Takes every line whole and
// never reports a failure; the bytes need not be valid UTF-8 (`report_text` decodes them).
class ReportBuffer final : public ReportWriter {
public:
    bool write_fmt(std::string_view line) override {
        bytes_.append(line);
        return true;
    }
    std::string_view bytes() const { return bytes_; }

private:
    std::string bytes_;
};

// Runs one engine call. A fatal failure (any exception) that leaves the engine is stopped
// here, unread, and comes back as an empty optional; the caller shows its fixed message.
template <class Call>
std::optional<std::invoke_result_t<Call&>> guard_engine_call(Call&& call) {
    try {
        return call();
    } catch (...) {
        return std::nullopt;
    }
}

// Decoding one path member of a command's argument object: texts without U+0000, which
// the system would take as the path's end. The error is the rejection text
// "invalid args `{key}` for command `{command}`: {detail}".
[[nodiscard]] std::expected<std::vector<std::string>, std::string> decode_path_list(const nlohmann::json& arguments,
                                                                                    std::string_view key,
                                                                                    std::string_view command);
[[nodiscard]] std::expected<std::string, std::string> decode_path(const nlohmann::json& arguments, std::string_view key,
                                                                  std::string_view command);

// Appends `text` as a JSON string: quotation mark, backslash and control characters
// escaped, everything else as UTF-8, each invalid byte sequence as one U+FFFD.
void append_json_string(std::string& out, std::string_view text);

// The commands' jobs, run on a blocking thread with the decoded, non-empty list of files
// and the decoded path: the engine over the files (one PDF per message with a result per
// input, or every message in one PDF), and the reply as JSON text. An exception from the
// engine becomes the command's fixed message in the reply.
std::string run_convert_job(const std::vector<std::string>& files, const std::string& out_dir,
                            const EngineCalls& engine);
std::string run_combine_job(const std::vector<std::string>& files, const std::string& out_file,
                            const EngineCalls& engine);

}  // namespace commands_internal
}  // namespace brevane
