#pragma once
// The command handler in the form the window shell takes it.

#include "app/application.h"
#include "app/commands/command_registry.h"
#include "shell/shell.h"

namespace korvane::app::commands {

// Hands each page call to invoke_handler with the registry's bodies. The arguments' text
// is parsed as JSON; text that is not JSON counts as a raw byte body. The application is
// held weakly: the shell that keeps this hook belongs to the application itself.
shell::CommandHandler shell_command_handler(std::shared_ptr<const CommandRegistry> registry,
                                            std::weak_ptr<Application> app);

// Hands the application's shell the handler with every command body of this build.
void install_command_handler(const AppHandle& app);

}  // namespace korvane::app::commands
