#pragma once
// Every command a page sends passes here: calls from anywhere but the program's own pages are
// refused, the shell's own "plugin:" commands are looked up in its page command table and
// answered here, and every other name goes to the program's command handler.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.h"

namespace korvane::webui {

// None when a page (of the program's own, or not) in window `label` may run `name`; otherwise
// the rejection: "Command {} not allowed by ACL" for a command of this shell that no page, or
// no page in that window, may run, "Command {} not found" for a "plugin:" name this shell does
// not have. Names without the "plugin:" prefix are the program's own and always pass.
std::optional<std::string> check_command(std::string_view name, std::string_view label,
                                         bool from_own_origin);

class PageCommandRouter {
 public:
  // Opens an address with the system's handler; false when that could not be started.
  using Opener = std::function<bool(std::string_view url)>;

  PageCommandRouter(shell::Shell& shell, Opener opener);

  // May be replaced at any time; with none every program command is unknown.
  void set_handler(shell::CommandHandler handler);

  // Answers the call, at once or (through the program's handler) later.
  void route(shell::CommandCall& call, bool from_own_origin);

  // How many "plugin:event|listen" calls have been answered.
  std::uint64_t listens_answered() const;

 private:
  shell::Shell& shell_;
  Opener opener_;
  std::atomic<std::uint64_t> listens_{0};
  std::mutex mutex_;
  shell::CommandHandler handler_;
};

}  // namespace korvane::webui
