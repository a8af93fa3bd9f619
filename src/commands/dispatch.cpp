// The dispatcher: routes a call by its name alone and runs the one task that both commands
// share.
#include "tasks.h"

namespace brevane {
namespace {

// Both commands' answer to an empty list of files.
constexpr std::string_view kEmptySelection = "Choose at least one email file.";

struct Command {
    std::string_view name;
    std::string_view path_key;        // the member naming where the output goes
    std::string_view failure_prefix;  // of the rejection when the task or its job fails
    std::string (*job)(const std::vector<std::string>& files, const std::string& path, const EngineCalls& engine);
};

constexpr Command kCommands[] = {
    {"convert", "outDir", "conversion task failed: ", commands_internal::run_convert_job},
    {"combine", "outFile", "combine task failed: ", commands_internal::run_combine_job},
};

// Exactly one of the names, byte for byte: no trimming, no case folding.
const Command* find_command(std::string_view name) {
    for (const Command& command : kCommands) {
        if (name == command.name) return &command;
    }
    return nullptr;
}

// The task, on a worker: decodes both members (a rejection names the first that fails)
// before it looks at the list, refuses an empty list, and runs the command's job on a
// blocking thread; the job's reply, or its failure, answers the call.
void run_task(const Command& command, CommandCall call, TaskRuntime& runtime, const EngineCalls& engine) {
    auto files = commands_internal::decode_path_list(call.payload, "files", command.name);
    if (!files) {
        call.reply.reject(std::move(files.error()));
        return;
    }
    auto path = commands_internal::decode_path(call.payload, command.path_key, command.name);
    if (!path) {
        call.reply.reject(std::move(path.error()));
        return;
    }
    if (files->empty()) {
        call.reply.reject(std::string(kEmptySelection));
        return;
    }
    runtime.spawn_blocking([&command, &engine, files = std::move(*files),
                            path = std::move(*path)] { return command.job(files, path, engine); },
                           [&command, reply = std::move(call.reply)](std::expected<std::string, std::string> outcome) {
                               if (!outcome) {
                                   reply.reject(std::string(command.failure_prefix) + outcome.error());
                                   return;
                               }
                               reply.resolve(std::move(*outcome));
                           });
}

}  // namespace

bool dispatch_command_on(CommandCall&& call, TaskRuntime& runtime, const EngineCalls& engine) {
    CommandCall taken = std::move(call);  // consumed on both paths
    const Command* command = find_command(taken.command);
    if (command == nullptr) return false;
    runtime.spawn([command, taken = std::move(taken), &runtime, &engine]() mutable {
        // A failure that escapes the task's own handling still answers the call (a call
        // answered already ignores this).
        const ReplyHandle reply = taken.reply;
        try {
            run_task(*command, std::move(taken), runtime, engine);
        } catch (...) {
            reply.reject(std::string(command->failure_prefix) +
                         TaskRuntime::describe_exception(std::current_exception()));
        }
    });
    return true;
}

}  // namespace brevane
