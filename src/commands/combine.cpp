// The `combine` command: every message of the listed files as one PDF, in list order.
#include "tasks.h"

namespace brevane::commands_internal {
namespace {

constexpr std::string_view kDefeated =
    "One of these files defeated the conversion engine. Your originals are untouched, and nothing was written.";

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

std::string write_combine_reply(const CombineReply& reply) {
    std::string out = reply.ok ? "{\"ok\":true,\"message\":" : "{\"ok\":false,\"message\":";
    append_json_string(out, reply.message);
    out += ",\"out_file\":";
    append_json_string(out, reply.out_file);
    out.push_back('}');
    return out;
}

}  // namespace

std::string run_combine_job(const std::vector<std::string>& files, const std::string& out_file,
                            const EngineCalls& engine) {
    return write_combine_reply(combine_files(files, ensure_pdf_extension(out_file), engine));
}

}  // namespace brevane::commands_internal
