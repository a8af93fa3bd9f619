// What an ended `convert` or `combine` call wrote, read back from its answer.
#include "commands.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "tasks.h"

namespace brevane {
namespace {

using nlohmann::json;

// The counts of a run's SUMMARY line that say what it wrote and what it could not read.
struct SummaryCounts {
    std::uint64_t failed = 0;
    std::uint64_t messages = 0;
};

// Reads a decimal number, then `literal`, from the front of `line`; false when either is
// not there.
bool take_count(std::string_view& line, std::uint64_t& count, std::string_view literal) {
    const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), count);
    if (error != std::errc()) return false;
    line.remove_prefix(static_cast<std::size_t>(end - line.data()));
    if (!line.starts_with(literal)) return false;
    line.remove_prefix(literal.size());
    return true;
}

// The SUMMARY line is the last line of a report that the engine ended with success
// ("SUMMARY: 3 input file(s), 2 read, 1 failed, 5 message(s) -> ..."); each message it
// counts was written, into a PDF of its own or into the combined one.
std::optional<SummaryCounts> summary_counts(std::string_view report) {
    const std::size_t last_break = report.rfind('\n');
    std::string_view line = last_break == std::string_view::npos ? report : report.substr(last_break + 1);
    constexpr std::string_view kHead = "SUMMARY: ";
    if (!line.starts_with(kHead)) return std::nullopt;
    line.remove_prefix(kHead.size());
    std::uint64_t inputs = 0;
    std::uint64_t read = 0;
    SummaryCounts counts;
    if (!take_count(line, inputs, " input file(s), ") || !take_count(line, read, " read, ") ||
        !take_count(line, counts.failed, " failed, ") || !take_count(line, counts.messages, " message(s) -> ")) {
        return std::nullopt;
    }
    return counts;
}

std::string_view text_member(const json& object, const char* name) {
    const auto found = object.find(name);
    return found != object.end() && found->is_string() ? std::string_view(found->get_ref<const std::string&>())
                                                       : std::string_view();
}

bool true_member(const json& object, const char* name) {
    const auto found = object.find(name);
    return found != object.end() && found->is_boolean() && found->get<bool>();
}

// Adds what one successful report says was written and could not be read.
void add_report(RunTally& tally, std::string_view report) {
    const std::optional<SummaryCounts> counts = summary_counts(report);
    if (!counts) return;
    tally.pdfs_written += counts->messages;
    tally.unread_files += counts->failed;
}

// The error of a convert result that an error stopped: its message is the prefix and the
// error on one line, while a run that wrote nothing sends its report's lines first.
std::optional<std::string_view> stop_error(std::string_view message) {
    using commands_internal::kConvertStoppedPrefix;
    if (!message.starts_with(kConvertStoppedPrefix) || message.find('\n') != std::string_view::npos) {
        return std::nullopt;
    }
    return message.substr(kConvertStoppedPrefix.size());
}

// Every text of the call's "files", in order.
std::vector<std::string_view> chosen_files(const json& arguments) {
    std::vector<std::string_view> chosen;
    const auto files = arguments.find("files");
    if (files == arguments.end() || !files->is_array()) return chosen;
    for (const json& file : *files) {
        if (file.is_string()) chosen.emplace_back(file.get_ref<const std::string&>());
    }
    return chosen;
}

// The chosen file that a report line says could not be read, if any. The engine's lines
// for such a file are "<path>: cannot read: <reason>" and "<path>: read, but too large to
// convert in memory". A path may hold the separator too: the line names the longest
// chosen path that it starts with, so that a chosen "/m/a" cannot take the place of a
// chosen "/m/a: cannot read: b" (a path before the "too large" tail is longer than any
// before a separator).
std::optional<std::string_view> unreadable_in_line(std::string_view line, const std::set<std::string_view>& chosen) {
    constexpr std::string_view kCannotRead = ": cannot read: ";
    constexpr std::string_view kTooLarge = ": read, but too large to convert in memory";
    if (line.ends_with(kTooLarge)) {
        const std::string_view path = line.substr(0, line.size() - kTooLarge.size());
        if (chosen.contains(path)) return path;
    }
    std::optional<std::string_view> longest;
    for (std::size_t at = line.find(kCannotRead); at != std::string_view::npos; at = line.find(kCannotRead, at + 1)) {
        if (chosen.contains(line.substr(0, at))) longest = line.substr(0, at);
    }
    return longest;
}

// The chosen files that a combine's report says could not be read, in the list's order.
// A line names a file by its path as the engine writes it, which is the path itself unless
// it holds a control character or is very long: such a file is counted, not named.
std::vector<std::string> unreadable_chosen_files(const std::vector<std::string_view>& chosen, std::string_view report) {
    const std::set<std::string_view> chosen_set(chosen.begin(), chosen.end());
    std::multiset<std::string_view> unreadable;
    for (std::size_t start = 0; start < report.size();) {
        const std::size_t end = std::min(report.find('\n', start), report.size());
        if (const auto path = unreadable_in_line(report.substr(start, end - start), chosen_set)) {
            unreadable.insert(*path);
        }
        start = end + 1;
    }
    std::vector<std::string> named;
    for (const std::string_view file : chosen) {
        const auto found = unreadable.find(file);
        if (found == unreadable.end()) continue;
        named.emplace_back(file);
        unreadable.erase(found);
    }
    return named;
}

// Every text of the call's "files": none of them gave a PDF.
RunTally every_input_failed(const json& arguments) {
    RunTally tally;
    for (const std::string_view file : chosen_files(arguments)) tally.failed_inputs.emplace_back(file);
    return tally;
}

RunTally combine_tally(const json& arguments, const json& reply) {
    if (!true_member(reply, "ok")) return every_input_failed(arguments);
    const std::string_view message = text_member(reply, "message");
    RunTally tally;
    tally.pdfs_written = 1;  // one PDF, whatever the number of messages in it
    const std::optional<SummaryCounts> counts = summary_counts(message);
    if (!counts) return tally;
    tally.failed_inputs = unreadable_chosen_files(chosen_files(arguments), message);
    tally.unread_files = counts->failed - std::min<std::uint64_t>(counts->failed, tally.failed_inputs.size());
    return tally;
}

}  // namespace

std::optional<RunTally> tally_run(std::string_view name, const json& arguments, const CommandAnswer& answer) {
    const json reply = answer.ok ? json::parse(answer.text, nullptr, false) : json();
    if (!reply.is_object()) return every_input_failed(arguments);
    if (name == "combine") return combine_tally(arguments, reply);
    const auto results = reply.find("results");
    if (results == reply.end() || !results->is_array()) return std::nullopt;
    RunTally tally;
    for (const json& result : *results) {
        if (!result.is_object()) continue;
        const std::string_view input = text_member(result, "input");
        const std::string_view message = text_member(result, "message");
        if (true_member(result, "ok")) {
            add_report(tally, message);
        } else if (const auto error = stop_error(message)) {
            tally.stopped.push_back({std::string(input), std::string(*error)});
        } else {
            tally.failed_inputs.emplace_back(input);
        }
    }
    return tally;
}

}  // namespace brevane
