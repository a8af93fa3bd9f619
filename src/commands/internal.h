#pragma once
// What the command modules share: the report buffer, the engine guard, argument decoding
// and the JSON text writer.
#include "commands.h"

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace brevane::commands_internal {

// Both commands' answer to an empty list of files.
inline constexpr std::string_view kEmptySelection = "Choose at least one email file.";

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

// The command tasks, run on a worker; each answers its call exactly once.
void run_convert_task(CommandCall call, TaskRuntime& runtime, const EngineCalls& engine);
void run_combine_task(CommandCall call, TaskRuntime& runtime, const EngineCalls& engine);

}  // namespace brevane::commands_internal
