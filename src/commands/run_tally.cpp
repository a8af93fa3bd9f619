// What an ended `convert` or `combine` call wrote, read back from its answer.
#include "commands.h"

#include <charconv>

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

// Every text of the call's "files": none of them gave a PDF.
void add_every_input(RunTally& tally, const json& arguments) {
    const auto files = arguments.find("files");
    if (files == arguments.end() || !files->is_array()) return;
    for (const json& file : *files) {
        if (file.is_string()) tally.failed_inputs.push_back(file.get<std::string>());
    }
}

}  // namespace

std::optional<RunTally> tally_run(std::string_view name, const json& arguments, const CommandAnswer& answer) {
    RunTally tally;
    const json reply = answer.ok ? json::parse(answer.text, nullptr, false) : json();
    if (!reply.is_object()) {
        add_every_input(tally, arguments);
        return tally;
    }
    if (name == "combine") {
        if (!true_member(reply, "ok")) {
            add_every_input(tally, arguments);
            return tally;
        }
        // One PDF, whatever the number of messages in it.
        add_report(tally, text_member(reply, "message"));
        tally.pdfs_written = 1;
        return tally;
    }
    const auto results = reply.find("results");
    if (results == reply.end() || !results->is_array()) return std::nullopt;
    for (const json& result : *results) {
        if (!result.is_object()) continue;
        if (true_member(result, "ok")) {
            add_report(tally, text_member(result, "message"));
        } else {
            tally.failed_inputs.emplace_back(text_member(result, "input"));
        }
    }
    return tally;
}

}  // namespace brevane
