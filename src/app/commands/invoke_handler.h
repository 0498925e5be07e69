#pragma once
// The command handler: matches a call's name against the command table, and for a command
// with a body reads the call's arguments, runs the body (at once, or as a task on the
// runtime) and answers the call exactly once.

#include <string>

#include "app/application.h"
#include "app/commands/arguments.h"
#include "app/commands/command_registry.h"
#include "app/commands/responder.h"

namespace korvane::app::commands {

// One command call as the window shell delivers it.
struct CommandCall {
  std::string name;
  CallPayload payload;
  std::string window_label;  // the calling window
  Responder responder;
};

// True when the name is a command with a body: the call is then answered, before this
// returns or later by its task. False otherwise: the call is left untouched for the shell
// to reject.
bool invoke_handler(const CommandRegistry& registry, const AppHandle& app, CommandCall& call);

// The rejection of a call that needs the application state before one is registered.
std::string state_missing_text(std::string_view command);

}  // namespace korvane::app::commands
