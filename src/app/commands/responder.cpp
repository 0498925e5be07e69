/*
 * Copies of a handle point to one Shared block, whose done flag lets a single answer through and
 * whose destructor answers for a taken call that was dropped.
 */
#include "app/commands/responder.h"

#include <fmt/format.h>

#include <atomic>

namespace korvane::app::commands {

struct Responder::Shared {
  std::string command;
  Answer answer;
  std::atomic<bool> done{false};
  std::atomic<bool> taken{false};

  ~Shared() {
    // Without take_over the block dies silently, since the shell itself rejects a call the handler
    // left.
    if (taken && !done.exchange(true) && answer) {
      answer(CommandResult::error(unanswered_text(command)));
    }
  }
};

Responder::Responder(std::string_view command, Answer answer)
    : shared_(std::make_shared<Shared>()) {
  shared_->command = std::string(command);
  shared_->answer = std::move(answer);
}

bool Responder::answer(CommandResult result) const {
  // The exchange tests and sets in one step: of two threads answering together, only one reads
  // false and sends.
  if (!shared_ || shared_->done.exchange(true)) return false;
  if (shared_->answer) shared_->answer(std::move(result));
  return true;
}

bool Responder::answered() const {
  // An empty handle counts as answered, as nothing can be sent through it.
  return !shared_ || shared_->done.load();
}

void Responder::take_over() const {
  if (shared_) shared_->taken = true;
}

std::string unanswered_text(std::string_view command) {
  return fmt::format("command {} ended without a reply", command);
}

}  // namespace korvane::app::commands
