#pragma once
// Every command a page sends passes here: calls from anywhere but the program's own pages are
// refused, the shell's own "plugin:" commands are checked against the permission table and
// answered here, and every other name goes to the program's command handler.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>

#include "shell/shell.h"
#include "webui/permissions.h"

namespace korvane::webui {

class PageCommandRouter {
 public:
  // Opens an address with the system's handler; false when that could not be started.
  using Opener = std::function<bool(std::string_view url)>;

  PageCommandRouter(PermissionTable permissions, shell::Shell& shell, Opener opener);

  // May be replaced at any time; with none every program command is unknown.
  void set_handler(shell::CommandHandler handler);

  // Answers the call, at once or (through the program's handler) later.
  void route(shell::CommandCall& call, bool from_own_origin);

  // How many "plugin:event|listen" calls have been answered.
  std::uint64_t listens_answered();

 private:
  void plugin_command(shell::CommandCall& call);

  PermissionTable permissions_;
  shell::Shell& shell_;
  Opener opener_;
  std::mutex mutex_;
  shell::CommandHandler handler_;
  std::uint64_t next_listener_id_ = 1;
};

}  // namespace korvane::webui
