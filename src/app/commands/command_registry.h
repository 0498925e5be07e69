#pragma once
// The command bodies by name, for the handler to dispatch to: every row's body of the command
// table (all_commands), or bodies a test gives for the table's names. A name without a body
// is answered as a command the registry does not handle.
//
//   CommandRegistry registry;
//   registry.add("get_ping", [](const CommandContext&, const Arguments&) { ... });

#include <functional>
#include <string_view>
#include <vector>

#include "app/commands/arguments.h"
#include "app/commands/command_context.h"
#include "app/commands/command_result.h"
#include "app/commands/command_table.h"
#include "app/commands/responder.h"

namespace korvane::app::commands {

// A body that answers when it returns: every command that runs at once, and task commands
// whose work stays on the task's worker.
using CommandBody = std::function<CommandResult(const CommandContext& context, const Arguments&)>;
// A task command's body that answers later through the responder (after blocking work on
// the runtime's blocking pool, for instance).
using TaskBody =
    std::function<void(CommandContext context, Arguments arguments, Responder responder)>;

struct RegisteredCommand {
  const CommandSpec* spec = nullptr;
  CommandBody body;    // set for bodies that answer by returning
  TaskBody task_body;  // set for task bodies that answer through the responder
};

class CommandRegistry {
 public:
  // Both throw std::logic_error for a name outside the table, a second body for one name,
  // or a responder body for a command that runs at once.
  void add(std::string_view name, CommandBody body);
  void add_task(std::string_view name, TaskBody body);

  // The command of that exact name when it has a body; nullptr otherwise.
  const RegisteredCommand* find(std::string_view name) const;
  // The table's names that have no body in this registry, in table order.
  std::vector<std::string_view> missing() const;

 private:
  RegisteredCommand& slot_for(std::string_view name);

  std::vector<RegisteredCommand> entries_ = std::vector<RegisteredCommand>(command_table().size());
};

}  // namespace korvane::app::commands
