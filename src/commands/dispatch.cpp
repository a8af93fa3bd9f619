// The dispatcher: routes a call by its name alone and starts the command's task.
#include "internal.h"

namespace brevane {
namespace {

struct Command {
    std::string_view name;
    void (*body)(CommandCall, TaskRuntime&, const EngineCalls&);
    std::string_view failure_prefix;  // of the rejection when the task fails outside its job
};

constexpr Command kCommands[] = {
    {"convert", commands_internal::run_convert_task, "conversion task failed: "},
    {"combine", commands_internal::run_combine_task, "combine task failed: "},
};

// Exactly one of the names, byte for byte: no trimming, no case folding.
const Command* find_command(std::string_view name) {
    for (const Command& command : kCommands) {
        if (name == command.name) return &command;
    }
    return nullptr;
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
            command->body(std::move(taken), runtime, engine);
        } catch (...) {
            reply.reject(std::string(command->failure_prefix) +
                         TaskRuntime::describe_exception(std::current_exception()));
        }
    });
    return true;
}

}  // namespace brevane
