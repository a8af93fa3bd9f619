#pragma once
// What the command tests share: a recorder of answers and a scriptable fake engine.
#include "tasks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace brevane::testing {

inline constexpr auto kPatience = std::chrono::seconds(20);

// Collects the answers of calls, each under the label it was given, in arrival order.
class AnswerLog {
public:
    struct Entry {
        std::string label;
        CommandAnswer answer;
    };

    ReplyHandle handle(std::string label) {
        return ReplyHandle([this, label = std::move(label)](CommandAnswer answer) {
            const std::lock_guard lock(mutex_);
            entries_.push_back({label, std::move(answer)});
            changed_.notify_all();
        });
    }

    // Waits until `count` answers have arrived; false after kPatience.
    bool wait_for(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kPatience, [&] { return entries_.size() >= count; });
    }

    std::vector<Entry> entries() {
        const std::lock_guard lock(mutex_);
        return entries_;
    }

    // The one answer of `label`; fails the test unless exactly one arrived.
    CommandAnswer only(const std::string& label) {
        const std::lock_guard lock(mutex_);
        std::optional<CommandAnswer> found;
        std::size_t count = 0;
        for (const Entry& entry : entries_) {
            if (entry.label != label) continue;
            ++count;
            found = entry.answer;
        }
        EXPECT_EQ(count, 1U) << "answers for " << label;
        return found.value_or(CommandAnswer{false, "<no answer>"});
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Entry> entries_;
};

// What the fake engine does for one input (convert) or one output file (combine).
struct FakeOutcome {
    std::string report;                 // written as one line, as the engine does
    std::optional<ConvertError> error;  // returned after the report
    bool fatal = false;                 // throw after writing the report
};

// An engine that answers from a table and records every call. Unknown keys succeed with
// an empty report.
class FakeEngine {
public:
    struct Call {
        std::vector<std::string> inputs;
        std::string output;
    };

    explicit FakeEngine(std::map<std::string, FakeOutcome> outcomes = {}) : outcomes_(std::move(outcomes)) {}

    // Runs before the outcome is looked up, on the job's thread (to block, for example).
    std::function<void(const Call&)> before;
    // The path a successful combine says it wrote; empty: the path it was given.
    std::string combine_writes;

    EngineCalls calls() {
        return EngineCalls{
            [this](std::string_view input, std::string_view out_dir, ReportWriter& report) {
                return run({{std::string(input)}, std::string(out_dir)}, std::string(input), report);
            },
            [this](std::span<const std::string> inputs, std::string_view out_file, ReportWriter& report) {
                auto outcome =
                    run({{inputs.begin(), inputs.end()}, std::string(out_file)}, std::string(out_file), report);
                if (outcome) outcome->out_file = combine_writes.empty() ? std::string(out_file) : combine_writes;
                return outcome;
            },
        };
    }

    std::vector<Call> recorded() {
        const std::lock_guard lock(mutex_);
        return recorded_;
    }

private:
    [[nodiscard]] std::expected<ConvertSummary, ConvertError> run(Call call, const std::string& key,
                                                                  ReportWriter& report) {
        {
            const std::lock_guard lock(mutex_);
            recorded_.push_back(call);
        }
        if (before) before(call);
        const auto found = outcomes_.find(key);
        const FakeOutcome outcome = found == outcomes_.end() ? FakeOutcome{} : found->second;
        if (!outcome.report.empty()) report.write_fmt(outcome.report);
        if (outcome.fatal) throw std::logic_error("broken invariant in the fake engine");
        if (outcome.error) return std::unexpected(*outcome.error);
        return ConvertSummary{};
    }

    std::map<std::string, FakeOutcome> outcomes_;
    std::mutex mutex_;
    std::vector<Call> recorded_;
};

}  // namespace brevane::testing
