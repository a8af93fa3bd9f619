// The run time's promises: a waiting task holds no worker, calls run side by side and
// answer in the order they finish, and every call is answered exactly once.
#include "command_harness.h"

#include <atomic>
#include <thread>

namespace brevane::testing {
namespace {

using nlohmann::json;

// Blocks engine calls until `count` of them are inside the engine at once; false when
// that never happens within kPatience (the calls were serialised).
class Rendezvous {
public:
    explicit Rendezvous(std::size_t count) : expected_(count) {}
    // Each caller adds itself and wakes the others, then waits until `expected_` callers have
    // arrived or kPatience has passed. The result says which of the two happened, so a second
    // caller lets the first through as well.
    bool arrive() {
        std::unique_lock lock(mutex_);
        ++arrived_;
        changed_.notify_all();
        return changed_.wait_for(lock, kPatience, [&] { return arrived_ >= expected_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t arrived_ = 0;
    const std::size_t expected_;
};

// A gate the test opens.
class Gate {
public:
    // The flag is set under the lock before notifying, so a thread inside pass cannot miss the
    // opening.
    void open() {
        const std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    bool pass() {
        std::unique_lock lock(mutex_);
        // False when the gate stays shut for kPatience, so a broken test fails instead of hanging.
        return changed_.wait_for(lock, kPatience, [&] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

json convert_args(const std::string& input) { return {{"files", {input}}, {"outDir", "out"}}; }

TEST(TaskRuntime, TwoCallsRunAtOnceOnOneWorker) {
    const struct {
        const char* second_command;
        json second_payload;
        const char* why;
    } cases[] = {
        {"convert", convert_args("second.eml"), "two calls of one command"},
        {"combine", json{{"files", {"second.eml"}}, {"outFile", "second"}}, "a convert and a combine"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Rendezvous both_inside(2);
        std::atomic<int> serialised{0};
        FakeEngine engine;
        // Runs on each engine call; a false from arrive means the other call never entered the
        // engine while this one waited, so the two ran one after the other.
        engine.before = [&](const FakeEngine::Call&) {
            if (!both_inside.arrive()) ++serialised;
        };
        const EngineCalls calls = engine.calls();
        AnswerLog log;
        {
            // A single worker, so both calls being inside the engine at once shows that a call
            // waiting in the engine does not keep the worker.
            TaskRuntime runtime(1);
            EXPECT_TRUE(dispatch_command_on(CommandCall{"convert", convert_args("first.eml"), log.handle("first")},
                                            runtime, calls));
            EXPECT_TRUE(dispatch_command_on(CommandCall{c.second_command, c.second_payload, log.handle("second")},
                                            runtime, calls));
            EXPECT_TRUE(log.wait_for(2));
        }
        // The runtime's block has ended, and the test expects its calls finished by then.
        EXPECT_EQ(serialised.load(), 0);
        EXPECT_TRUE(log.only("first").ok);
        EXPECT_TRUE(log.only("second").ok);
    }
}

TEST(TaskRuntime, TheSecondCallCanBeAnsweredFirst) {
    Gate release_first;
    FakeEngine engine;
    engine.before = [&](const FakeEngine::Call& call) {
        // Only the first call stops at the gate, so the second can finish and be answered first.
        if (call.inputs.at(0) == "first.eml") {
            EXPECT_TRUE(release_first.pass());
        }
    };
    const EngineCalls calls = engine.calls();
    AnswerLog log;
    {
        TaskRuntime runtime(1);
        // Both return while the first call's engine is blocked.
        EXPECT_TRUE(dispatch_command_on(CommandCall{"convert", convert_args("first.eml"), log.handle("first")}, runtime,
                                        calls));
        EXPECT_TRUE(dispatch_command_on(CommandCall{"convert", convert_args("second.eml"), log.handle("second")},
                                        runtime, calls));
        EXPECT_TRUE(log.wait_for(1));
        // Exactly one answer has arrived while the first call is still held, and it is the second
        // call's.
        ASSERT_EQ(log.entries().size(), 1U);
        EXPECT_EQ(log.entries()[0].label, "second");
        release_first.open();
        EXPECT_TRUE(log.wait_for(2));
    }
    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), 2U);
    EXPECT_EQ(entries[1].label, "first");
}

TEST(TaskRuntime, ManyCallsAreEachAnsweredOnce) {
    // Gives fatal.eml a scripted outcome of its own in the fake engine.
    FakeEngine engine({{"fatal.eml", {"", {}, true}}});
    const EngineCalls calls = engine.calls();
    AnswerLog log;
    // Keeps a copy of every handle, to try a second answer after the runtime has answered each
    // call.
    std::vector<ReplyHandle> shell_copies;
    constexpr int kCalls = 24;
    {
        TaskRuntime runtime(3);
        for (int i = 0; i < kCalls; ++i) {
            const std::string label = std::to_string(i);
            shell_copies.push_back(log.handle(label));
            const char* command = i % 2 == 0 ? "convert" : "combine";
            // Commands alternate on i % 2 and payloads cycle on i % 3: an empty object, the fatal
            // file, or two good files. The six pairs repeat every 6 calls, so the 24 calls cover
            // each pair 4 times.
            const json payload = i % 3 == 0   ? json::object()
                                 : i % 3 == 1 ? json{{"files", {"fatal.eml"}}, {"outDir", "o"}, {"outFile", "o"}}
                                              : json{{"files", {"a.eml", "b.eml"}}, {"outDir", "o"}, {"outFile", "o"}};
            EXPECT_TRUE(dispatch_command_on(CommandCall{command, payload, shell_copies.back()}, runtime, calls));
        }
        EXPECT_TRUE(log.wait_for(kCalls));
    }
    // Checks that each label is in the log, one label per call.
    for (int i = 0; i < kCalls; ++i) log.only(std::to_string(i));
    // A late second answer, such as the shell's, is dropped.
    for (const ReplyHandle& copy : shell_copies) EXPECT_FALSE(copy.reject("late"));
    // Still 24 entries, so none of the late rejects reached the log.
    EXPECT_EQ(log.entries().size(), static_cast<std::size_t>(kCalls));
}

TEST(ReplyHandle, TheFirstAnswerFromAnyThreadIsTheOnlyOne) {
    std::atomic<int> delivered{0};
    std::atomic<int> won{0};
    const ReplyHandle handle([&](CommandAnswer) { ++delivered; });
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        // Even threads resolve and odd ones reject, all through their own copy of one handle.
        // Exactly one of the 8 wins, and the callback runs once.
        threads.emplace_back([&, i] {
            const ReplyHandle copy = handle;
            if (i % 2 == 0 ? copy.resolve("{}") : copy.reject("no")) ++won;
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(delivered.load(), 1);
    EXPECT_EQ(won.load(), 1);
    // The original shows as answered, so the copies and the original share one answered state.
    EXPECT_TRUE(handle.answered());
}

TEST(TaskRuntime, AJobThatThrowsHandsOnItsDescription) {
    std::mutex mutex;
    std::vector<std::expected<int, std::string>> outcomes;
    {
        TaskRuntime runtime(1);
        const auto record = [&](std::expected<int, std::string> outcome) {
            const std::lock_guard lock(mutex);
            outcomes.push_back(std::move(outcome));
        };
        // A job's std::exception reaches its callback as the error holding what() gives.
        runtime.spawn_blocking([]() -> int { throw std::runtime_error("disk vanished"); }, record);
        // A thrown value that is not a std::exception reaches it as a fixed text instead.
        runtime.spawn_blocking([]() -> int { throw 42; }, record);
        // A task started with spawn has no callback, so its exception adds no outcome; the job
        // after it on the single worker must still run.
        runtime.spawn([] { throw std::runtime_error("a task that fails does not end its worker"); });
        runtime.spawn_blocking([] { return 7; }, record);
    }
    // Three outcomes, since the failing spawn task has no callback.
    ASSERT_EQ(outcomes.size(), 3U);
    std::vector<std::string> texts;
    for (const auto& outcome : outcomes) texts.push_back(outcome ? std::to_string(*outcome) : outcome.error());
    // Sorted so the check does not depend on the order the outcomes arrived in.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts,
              (std::vector<std::string>{"7", "disk vanished", "the job ended with an exception of unknown type"}));
}

}  // namespace
}  // namespace brevane::testing
