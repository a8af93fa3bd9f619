#pragma once
// The page's application commands (the rows of `kCommands` in dispatch.cpp): the
// dispatcher that takes a call from the bridge and starts its task, the answer the task
// gives through the call's `ReplyHandle`, and the folder a call writes into. Nothing here
// touches a window: the shell hands in a `CommandCall` and receives its one answer
// through the handle's sink. The tasks, the run time that carries them and the engine
// they call sit behind, in headers beside their sources.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevane {

// One answer to a command call.
struct CommandAnswer {
    bool ok = false;   // true: `text` is the command's reply as JSON text; false: a rejection
    std::string text;  // the JSON reply, or the rejection text the page's promise rejects with
};

// Receives a call's answer. Called at most once, on whichever thread answers (a worker of
// the run time, or the shell's own thread for a call the dispatcher declined), so the
// shell marshals it to its main thread itself.
using AnswerSink = std::move_only_function<void(CommandAnswer)>;

// The one-shot answer path of one call. Copies share one state: the shell keeps a copy to
// answer a call that the dispatcher declined. The first answer from any copy, on any
// thread, reaches the sink; every later one is dropped.
class ReplyHandle {
public:
    explicit ReplyHandle(AnswerSink sink);
    // Answers with the command's JSON reply. Returns false when the call was answered before.
    bool resolve(std::string json) const;
    // Answers with a rejection text. Returns false when the call was answered before.
    bool reject(std::string text) const;
    // Whether any copy has answered.
    bool answered() const;

private:
    struct State;
    // Hands `answer` to the sink unless the call was answered before; false then.
    bool answer(CommandAnswer answer) const;
    std::shared_ptr<State> state_;
};

// One application command call as the shell hands it over. Move it, never copy it.
struct CommandCall {
    std::string command;     // the name exactly as the page sent it
    nlohmann::json payload;  // the argument object as the page sent it (anything else is refused)
    ReplyHandle reply;
};

// The bridge envelope the page's `invoke` reads: {"ok":true,"value":<reply>} or
// {"ok":false,"error":"<text>"}. Never fails: invalid UTF-8 in a rejection text becomes
// U+FFFD.
std::string write_answer_envelope(const CommandAnswer& answer);

// Takes a call whose name is exactly (byte for byte) that of a command, starts its task
// on the process's run time with the real engine and returns true at once; the task
// answers the call. Any other name: releases the call unanswered and returns false, and
// the shell rejects it with "Command {} not found". Never blocks and never fails.
bool dispatch_command(CommandCall&& call);

// The folder that a call of command `name` with `arguments` writes into, from its path
// member as its task decodes it: the folder it names, or the folder of the file it names
// (as GLib's g_path_get_dirname: "." for a bare name). Nothing for a name that no command
// has, or a path member that the task refuses. Never fails.
std::optional<std::string> command_output_folder(std::string_view name, const nlohmann::json& arguments);

// An input that an error stopped: the PDFs it wrote before are not counted.
struct StoppedInput {
    std::string input;
    std::string error;  // the error's own text
};

// What one ended call of `convert` or `combine` wrote.
struct RunTally {
    std::uint64_t pdfs_written = 0;          // by the inputs that ran to their end
    std::vector<std::string> failed_inputs;  // the call's inputs that gave no PDF, in the call's order
    std::uint64_t unread_files = 0;          // other files that could not be read: inside an input, or not named
    std::vector<StoppedInput> stopped;       // in the call's order
};

// The tally of a call of command `name` with `arguments` that `answer` ended, read from
// the reply: a convert's results (the SUMMARY line of each successful report, the input
// of each that gave no PDF, and the error of each that an error stopped after it may have
// written PDFs); a combine's one PDF and the chosen files that its report says could not
// be read. For a rejection, or a combine that failed (which writes nothing), every text in
// `files` as an input that gave no PDF. Nothing for a reply without results, which no
// command but `combine` writes. Never fails.
std::optional<RunTally> tally_run(std::string_view name, const nlohmann::json& arguments, const CommandAnswer& answer);

}  // namespace brevane
