#pragma once
// The answer to one command a page sent. It may be given later and from any thread; only the
// first answer counts, later ones are dropped.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace korvane::shell {

class CommandReply {
 public:
  // ok true: text is the reply value as JSON; ok false: text is the rejection.
  using Sink = std::function<void(bool ok, std::string text)>;

  explicit CommandReply(Sink sink) : state_(std::make_shared<State>(std::move(sink))) {}

  void resolve(std::string json) const { answer(true, std::move(json)); }
  void reject(std::string text) const { answer(false, std::move(text)); }
  bool answered() const { return state_->answered.load(); }

 private:
  struct State {
    explicit State(Sink s) : sink(std::move(s)) {}
    Sink sink;
    std::atomic<bool> answered{false};
  };

  void answer(bool ok, std::string text) const {
    if (state_->answered.exchange(true)) return;
    if (state_->sink) state_->sink(ok, std::move(text));
  }

  std::shared_ptr<State> state_;
};

// One command as a page sent it.
struct CommandCall {
  std::string name;
  // The arguments object as JSON text ("{}" when the page gave none).
  std::string args_json;
  // The label of the window whose page sent it.
  std::string label;
  CommandReply reply;
};

}  // namespace korvane::shell
