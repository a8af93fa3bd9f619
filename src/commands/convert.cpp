// The `convert` command: one PDF per message, one result per input.
#include "tasks.h"

namespace brevane::commands_internal {
namespace {

// The message for an input whose engine call threw, as caught by `guard_engine_call`.
constexpr std::string_view kDefeated =
    "That file defeated the conversion engine. Your original is untouched, and nothing was written.";

struct FileResult {
    std::string input;
    bool ok = false;
    std::string message;
};

struct ConvertReply {
    std::vector<FileResult> results;
    std::string out_dir;
};

// Maps one engine call to one result: an escaped exception, a success carrying the report, a
// `Failed` error with the stopped prefix, or any other error with the report shown before it.
FileResult convert_one(const std::string& input, const std::string& out_dir, const EngineCalls& engine) {
    ReportBuffer report;
    const auto outcome = guard_engine_call([&] { return engine.convert_emails(input, out_dir, report); });
    FileResult result{input, false, {}};
    if (!outcome) {
        result.message = kDefeated;
    } else if (*outcome) {
        result.ok = true;
        result.message = report_text(report.bytes());
    } else if (outcome->error().kind == ConvertErrorKind::Failed) {
        result.message = std::string(kConvertStoppedPrefix) + outcome->error().message;
    } else {
        // The report first: the engine's text refers to the reason "given above", as the
        // command line prints it.
        const std::string reasons = report_text(report.bytes());
        // Joined by a newline; with an empty report the engine's error text stands alone, with no
        // leading blank line.
        result.message = reasons.empty() ? outcome->error().message : reasons + "\n" + outcome->error().message;
    }
    return result;
}

// Writes the members in the order input, ok, message, for example
// {"input":"a.eml","ok":true,"message":"..."}.
void write_file_result(std::string& out, const FileResult& result) {
    out += "{\"input\":";
    append_json_string(out, result.input);
    out += result.ok ? ",\"ok\":true,\"message\":" : ",\"ok\":false,\"message\":";
    append_json_string(out, result.message);
    out.push_back('}');
}

// Commas go only between results, so two results give "results":[{...},{...}] and none give
// "results":[].
void write_results_field(std::string& out, const std::vector<FileResult>& results) {
    out += "\"results\":[";
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (i > 0) out.push_back(',');
        write_file_result(out, results[i]);
    }
    out.push_back(']');
}

std::string write_convert_reply(const ConvertReply& reply) {
    std::string out = "{";
    write_results_field(out, reply.results);
    out += ",\"out_dir\":";
    append_json_string(out, reply.out_dir);
    out.push_back('}');
    return out;
}

}  // namespace

// One input after another; a failed input never stops the next.
std::string run_convert_job(const std::vector<std::string>& files, const std::string& out_dir,
                            const EngineCalls& engine) {
    // `out_dir` is echoed unchanged, and `results` keeps one entry per input in the order of
    // `files`.
    ConvertReply reply{{}, out_dir};
    reply.results.reserve(files.size());
    for (const std::string& input : files) reply.results.push_back(convert_one(input, out_dir, engine));
    return write_convert_reply(reply);
}

}  // namespace brevane::commands_internal
