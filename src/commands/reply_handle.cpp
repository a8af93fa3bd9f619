// The one-shot answer path of a command call.
#include "commands.h"

#include <atomic>

namespace brevane {

struct ReplyHandle::State {
    std::atomic<bool> answered{false};
    AnswerSink sink;  // used only by the one caller that wins `answered`
};

ReplyHandle::ReplyHandle(AnswerSink sink) : state_(std::make_shared<State>()) { state_->sink = std::move(sink); }

bool ReplyHandle::answer(CommandAnswer answer) const {
    if (!state_ || state_->answered.exchange(true)) return false;
    AnswerSink sink = std::move(state_->sink);  // released once it has answered
    if (sink) sink(std::move(answer));
    return true;
}

bool ReplyHandle::resolve(std::string json) const { return answer(CommandAnswer{true, std::move(json)}); }

bool ReplyHandle::reject(std::string text) const { return answer(CommandAnswer{false, std::move(text)}); }

bool ReplyHandle::answered() const { return !state_ || state_->answered.load(); }

}  // namespace brevane
