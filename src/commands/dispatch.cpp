// The dispatcher: routes a call by its name alone and runs the one task that every command
// shares; the table of the commands.
#include "tasks.h"

namespace brevane {
namespace {

// Every command's answer to an empty list of files.
constexpr std::string_view kEmptySelection = "Choose at least one email file.";

// What a command's path member names: the folder it writes into, or the file it writes
// (into that file's folder).
enum class PathNames { Folder, File };

struct Command {
    std::string_view name;
    std::string_view path_key;        // the member naming where the output goes
    PathNames path_names;             // what that member names
    std::string_view failure_prefix;  // of the rejection when the task or its job fails
    std::string (*job)(const std::vector<std::string>& files, const std::string& path, const EngineCalls& engine);
};

constexpr Command kCommands[] = {
    {"convert", "outDir", PathNames::Folder, "conversion task failed: ", commands_internal::run_convert_job},
    {"combine", "outFile", PathNames::File, "combine task failed: ", commands_internal::run_combine_job},
};

// Exactly one of the names, byte for byte: no trimming, no case folding.
const Command* find_command(std::string_view name) {
    for (const Command& command : kCommands) {
        if (name == command.name) return &command;
    }
    return nullptr;
}

// The folder part of `path` as GLib's g_path_get_dirname gives it: "." for a bare name,
// the separators before the last component dropped, "/" for a name in the root.
std::string folder_of(std::string_view path) {
    const std::size_t last = path.rfind('/');
    if (last == std::string_view::npos) return ".";
    std::size_t end = last;
    while (end > 0 && path[end] == '/') --end;
    return std::string(path.substr(0, end + 1));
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

bool dispatch_command(CommandCall&& call) {
    return dispatch_command_on(std::move(call), process_runtime(), real_engine());
}

std::optional<std::string> command_output_folder(std::string_view name, const nlohmann::json& arguments) {
    const Command* command = find_command(name);
    if (command == nullptr) return std::nullopt;
    auto path = commands_internal::decode_path(arguments, command->path_key, command->name);
    if (!path) return std::nullopt;
    return command->path_names == PathNames::Folder ? std::move(*path) : folder_of(*path);
}

}  // namespace brevane
