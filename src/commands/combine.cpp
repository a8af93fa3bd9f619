// The `combine` command: every message of the listed files as one PDF, in list order.
#include "internal.h"

namespace brevane::commands_internal {
namespace {

constexpr std::string_view kCommand = "combine";
constexpr std::string_view kDefeated =
    "One of these files defeated the conversion engine. Your originals are untouched, and nothing was written.";

struct CombineJob {
    std::vector<std::string> files;
    std::string out_file;
};

struct CombineReply {
    bool ok = false;
    std::string message;
    std::string out_file;
};

CombineReply combine_files(const std::vector<std::string>& files, const std::string& out_file,
                           const EngineCalls& engine) {
    // The engine takes path texts unchanged, so the list is already its path list.
    ReportBuffer report;
    const auto outcome = guard_engine_call([&] { return engine.combine_emails(files, out_file, report); });
    CombineReply reply{false, {}, out_file};
    if (!outcome) {
        reply.message = kDefeated;
    } else if (*outcome) {
        reply.ok = true;
        reply.message = report_text(report.bytes());
        // A taken name makes the engine write beside it: the reply names what was written.
        reply.out_file = (*outcome)->out_file;
    } else if (outcome->error().kind == ConvertErrorKind::Failed) {
        reply.message = "Could not combine these files. " + outcome->error().message;
    } else {
        reply.message = outcome->error().message;
    }
    return reply;
}

CombineReply run_combine_job(CombineJob job, const EngineCalls& engine) {
    return combine_files(job.files, job.out_file, engine);
}

std::string write_combine_reply(const CombineReply& reply) {
    std::string out = reply.ok ? "{\"ok\":true,\"message\":" : "{\"ok\":false,\"message\":";
    append_json_string(out, reply.message);
    out += ",\"out_file\":";
    append_json_string(out, reply.out_file);
    out.push_back('}');
    return out;
}

}  // namespace

void run_combine_task(CommandCall call, TaskRuntime& runtime, const EngineCalls& engine) {
    // Both members are decoded before the list is looked at.
    auto files = decode_path_list(call.payload, "files", kCommand);
    if (!files) {
        call.reply.reject(std::move(files.error()));
        return;
    }
    const auto out_file = decode_path(call.payload, "outFile", kCommand);
    if (!out_file) {
        call.reply.reject(out_file.error());
        return;
    }
    if (files->empty()) {
        call.reply.reject(std::string(kEmptySelection));
        return;
    }
    CombineJob job{std::move(*files), ensure_pdf_extension(*out_file)};
    runtime.spawn_blocking(
        [job = std::move(job), &engine]() mutable { return run_combine_job(std::move(job), engine); },
        [reply = std::move(call.reply)](std::expected<CombineReply, std::string> outcome) {
            if (!outcome) {
                reply.reject("combine task failed: " + outcome.error());
                return;
            }
            reply.resolve(write_combine_reply(*outcome));
        });
}

}  // namespace brevane::commands_internal
