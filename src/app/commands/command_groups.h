#pragma once
// The registry of every command's body, as the command table's rows name them.

#include "app/commands/command_registry.h"

namespace korvane::app::commands {

// Adds the body of every row of the command table.
void register_all_commands(CommandRegistry& registry);

// A registry holding every command's body.
CommandRegistry all_commands();

}  // namespace korvane::app::commands
