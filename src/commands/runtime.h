#pragma once
// The task run time of the commands.
#include <cstddef>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace brevane {

// The asynchronous task run time: a fixed set of worker threads for command tasks and a
// blocking pool that gives each long job a thread of its own (idle threads are reused,
// busy ones never queue a job), so a task waiting for its job holds no worker and no job
// waits for another.
class TaskRuntime {
public:
    using Task = std::move_only_function<void()>;

    // Starts `worker_threads` workers (at least one); the blocking pool starts empty.
    // Throws std::system_error when a thread cannot start.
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

    // The value of `job()`, or the text of the exception that ended it.
    template <class Job>
    [[nodiscard]] static auto run_catching(Job& job) -> std::expected<std::invoke_result_t<Job&>, std::string> {
        try {
            return job();
        } catch (...) {
            return std::unexpected(describe_exception(std::current_exception()));
        }
    }
    // Runs `job` on an idle blocking-pool thread, or on a new one when none is idle.
    void run_blocking(Task job);

    std::unique_ptr<Impl> impl_;
};

// The process's run time, created on first use and never torn down (the program ends
// with the jobs still running, without waiting for them).
TaskRuntime& process_runtime();

}  // namespace brevane
