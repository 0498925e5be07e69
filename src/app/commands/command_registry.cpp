/*
 * Keeps one entry per table row, at the row's own position, and stores each body there. A non-null
 * spec marks an entry as filled, and adding, finding and listing the gaps all go by that mark.
 */
#include "app/commands/command_registry.h"

#include <fmt/format.h>

#include <stdexcept>

namespace korvane::app::commands {

// Claims the entry before the caller stores its body, so a second body for the same name throws
// and leaves the first in place.
RegisteredCommand& CommandRegistry::slot_for(std::string_view name) {
  const CommandSpec* spec = find_command(name);
  if (spec == nullptr) throw std::logic_error(fmt::format("{} is not a command", name));
  RegisteredCommand& entry = entries_[command_index(*spec)];
  if (entry.spec != nullptr) throw std::logic_error(fmt::format("{} has a body already", name));
  entry.spec = spec;
  return entry;
}

void CommandRegistry::add(std::string_view name, CommandBody body) {
  slot_for(name).body = std::move(body);
}

void CommandRegistry::add_task(std::string_view name, TaskBody body) {
  const CommandSpec* spec = find_command(name);
  // A name outside the table passes this check and is refused by slot_for below.
  if (spec != nullptr && spec->runs != Runs::Task) {
    throw std::logic_error(fmt::format("{} runs at once", name));
  }
  slot_for(name).task_body = std::move(body);
}

const RegisteredCommand* CommandRegistry::find(std::string_view name) const {
  const CommandSpec* spec = find_command(name);
  if (spec == nullptr) return nullptr;
  const RegisteredCommand& entry = entries_[command_index(*spec)];
  return entry.spec != nullptr ? &entry : nullptr;
}

std::vector<std::string_view> CommandRegistry::missing() const {
  std::vector<std::string_view> names;
  for (const CommandSpec& spec : command_table()) {
    if (entries_[command_index(spec)].spec == nullptr) names.push_back(spec.name);
  }
  return names;
}

}  // namespace korvane::app::commands
