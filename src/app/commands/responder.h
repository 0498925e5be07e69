#pragma once
// The reply handle of one call: answered exactly once, from any thread. Copies share the
// one answer. Once the handler has taken the call, a call whose every copy is gone
// unanswered is rejected then, so no page waits for ever.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/commands/command_result.h"

namespace korvane::app::commands {

class Responder {
 public:
  using Answer = std::function<void(CommandResult result)>;

  Responder() = default;
  // `command` names the call in the rejection of an unanswered call.
  Responder(std::string_view command, Answer answer);

  // The first answer goes out; later ones are dropped. False when it was dropped.
  bool answer(CommandResult result) const;
  bool answered() const;
  // From now on, dropping the last copy unanswered rejects the call.
  void take_over() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

// "command {} ended without a reply"
std::string unanswered_text(std::string_view command);

}  // namespace korvane::app::commands
