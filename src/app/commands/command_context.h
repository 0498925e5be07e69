#pragma once
// What a command body gets besides its arguments: the parameters the handler supplies.

#include <memory>
#include <string>
#include <string_view>

#include "app/application.h"

namespace korvane::app {
struct AppState;
}

namespace korvane::app::commands {

struct CommandContext {
  std::string_view command;  // the command's name from the table
  AppHandle app;             // always set
  // Set for the commands that take the state; the handler rejects the call before the body
  // runs while none is registered.
  std::shared_ptr<AppState> state;
  std::string window_label;  // the calling window
};

}  // namespace korvane::app::commands
