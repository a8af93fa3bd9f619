// The task run time: worker threads for command tasks, a growing pool for blocking jobs.
#include "runtime.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace brevane {

struct TaskRuntime::Impl {
    // One set of threads serving one queue. A fixed pool has all its threads from the
    // start; a growing pool starts a thread whenever a task would otherwise wait.
    struct Pool {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<Task> queue;
        std::vector<std::thread> threads;
        std::size_t idle = 0;  // threads waiting for a task
        bool stopping = false;
    };

    Pool workers;
    Pool blocking;
    std::mutex outstanding_mutex;
    std::condition_variable all_done;
    std::size_t outstanding = 0;  // tasks and jobs queued or running

    void enqueue(Pool& pool, Task task, bool grow) {
        {
            const std::lock_guard lock(outstanding_mutex);
            ++outstanding;
        }
        const std::lock_guard lock(pool.mutex);
        pool.queue.push_back(std::move(task));
        if (grow && pool.queue.size() > pool.idle) {
            pool.threads.emplace_back([this, &pool] { serve(pool); });
        } else {
            pool.wake.notify_one();
        }
    }

    void serve(Pool& pool) {
        std::unique_lock lock(pool.mutex);
        for (;;) {
            ++pool.idle;
            pool.wake.wait(lock, [&] { return pool.stopping || !pool.queue.empty(); });
            --pool.idle;
            if (pool.queue.empty()) return;  // stopping
            Task task = std::move(pool.queue.front());
            pool.queue.pop_front();
            lock.unlock();
            try {
                task();
            } catch (...) {
                // A task answers its own failures; whatever still escapes must not end
                // the thread, and with it the process.
            }
            task = nullptr;  // release what the task held before it counts as ended
            finish_one();
            lock.lock();
        }
    }

    void finish_one() {
        const std::lock_guard lock(outstanding_mutex);
        if (--outstanding == 0) all_done.notify_all();
    }

    static void stop(Pool& pool) {
        {
            const std::lock_guard lock(pool.mutex);
            pool.stopping = true;
        }
        pool.wake.notify_all();
        for (std::thread& thread : pool.threads) thread.join();
    }
};

TaskRuntime::TaskRuntime(std::size_t worker_threads) : impl_(std::make_unique<Impl>()) {
    const std::lock_guard lock(impl_->workers.mutex);
    for (std::size_t i = 0; i < std::max<std::size_t>(worker_threads, 1); ++i) {
        impl_->workers.threads.emplace_back([impl = impl_.get()] { impl->serve(impl->workers); });
    }
}

TaskRuntime::~TaskRuntime() {
    {
        std::unique_lock lock(impl_->outstanding_mutex);
        impl_->all_done.wait(lock, [&] { return impl_->outstanding == 0; });
    }
    Impl::stop(impl_->blocking);
    Impl::stop(impl_->workers);
}

void TaskRuntime::spawn(Task task) { impl_->enqueue(impl_->workers, std::move(task), false); }

void TaskRuntime::run_blocking(Task job) { impl_->enqueue(impl_->blocking, std::move(job), true); }

std::string TaskRuntime::describe_exception(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "the job ended with an exception of unknown type";
    }
}

TaskRuntime& process_runtime() {
    // Never destroyed: the program may end while jobs still run, and joining them at exit
    // would hold the process open until a long conversion is over.
    static TaskRuntime* const runtime = new TaskRuntime(std::max(2U, std::thread::hardware_concurrency()));
    return *runtime;
}

}  // namespace brevane
