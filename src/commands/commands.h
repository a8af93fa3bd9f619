#pragma once
// The page's application commands, `convert` and `combine`: the dispatcher that takes a
// call from the bridge, the tasks that decode the arguments, run the engine on a blocking
// thread and answer with compact JSON, and the task run time that carries them. Nothing
// here touches a window: the shell hands in a `CommandCall` and receives its one answer
// through the `ReplyHandle`'s sink.
#include <brevane/convert.h>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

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
    bool answered() const;

private:
    struct State;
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

// The engine operations that the commands call: the real engine in the program, a fake
// one in the tests.
struct EngineCalls {
    std::function<std::expected<ConvertSummary, ConvertError>(std::string_view input, std::string_view out_dir,
                                                              ReportWriter& report)>
        convert_emails;
    std::function<std::expected<ConvertSummary, ConvertError>(std::span<const std::string> inputs,
                                                              std::string_view out_file, ReportWriter& report)>
        combine_emails;
};

// The engine's own `convert_emails` and `combine_emails`.
const EngineCalls& real_engine();

// The asynchronous task run time: a fixed set of worker threads for command tasks and a
// blocking pool that gives each long job a thread of its own (idle threads are reused,
// busy ones never queue a job), so a task waiting for its job holds no worker and no job
// waits for another.
class TaskRuntime {
public:
    using Task = std::move_only_function<void()>;

    explicit TaskRuntime(std::size_t worker_threads);
    // Waits until every started task and job has ended, then joins all threads.
    ~TaskRuntime();
    TaskRuntime(const TaskRuntime&) = delete;
    TaskRuntime& operator=(const TaskRuntime&) = delete;

    // Schedules `task` on a worker thread. An exception that leaves a task is dropped there.
    void spawn(Task task);

    // Runs `job` on a blocking-pool thread, then `then` on a worker thread with the job's
    // value, or with a description of the exception that ended the job.
    template <class Job, class Then>
    void spawn_blocking(Job job, Then then) {
        using Value = std::invoke_result_t<Job&>;
        run_blocking([this, job = std::move(job), then = std::move(then)]() mutable {
            std::expected<Value, std::string> outcome = run_catching(job);
            spawn([then = std::move(then), outcome = std::move(outcome)]() mutable { then(std::move(outcome)); });
        });
    }

    // The text of an exception that ended a task or job: its what(), or a fixed text.
    static std::string describe_exception(std::exception_ptr failure);

private:
    struct Impl;

    template <class Job>
    [[nodiscard]] static auto run_catching(Job& job) -> std::expected<std::invoke_result_t<Job&>, std::string> {
        try {
            return job();
        } catch (...) {
            return std::unexpected(describe_exception(std::current_exception()));
        }
    }
    void run_blocking(Task job);

    std::unique_ptr<Impl> impl_;
};

// The process's run time, created on first use and never torn down (the program ends
// with the jobs still running, without waiting for them).
TaskRuntime& process_runtime();

// Takes a call whose name is exactly "convert" or "combine" (byte for byte), starts its
// task on the process's run time with the real engine and returns true at once; the task
// answers the call. Any other name: releases the call unanswered and returns false, and
// the shell rejects it with "Command {} not found". Never blocks and never fails.
bool dispatch_command(CommandCall&& call);

// The same with a chosen run time and engine, both of which must outlive the call's task.
bool dispatch_command_on(CommandCall&& call, TaskRuntime& runtime, const EngineCalls& engine);

// The combined PDF's path: `path` unchanged when its file name (under Windows path syntax,
// either separator) ends in ".pdf" in any ASCII letter case, else `path` + ".pdf".
std::string ensure_pdf_extension(std::string_view path);

// A report as the page shows it: the bytes decoded as UTF-8, each maximal invalid sequence
// replaced by one U+FFFD, then trimmed of Unicode White_Space at both ends.
std::string report_text(std::string_view bytes);

}  // namespace brevane
