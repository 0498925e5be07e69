/*
 * Fills the registry that invoke_handler searches by name from the command table.
 */
#include "app/commands/command_groups.h"

namespace korvane::app::commands {

void register_all_commands(CommandRegistry& registry) {
  for (const CommandSpec& spec : command_table()) {
    // An entry with neither body is not added here, so its calls are left to the shell.
    if (spec.body.returns != nullptr) registry.add(spec.name, spec.body.returns);
    if (spec.body.answers_later != nullptr) registry.add_task(spec.name, spec.body.answers_later);
  }
}

CommandRegistry all_commands() {
  CommandRegistry registry;
  register_all_commands(registry);
  return registry;
}

}  // namespace korvane::app::commands
