#include "app/commands/invoke_handler.h"

#include <fmt/format.h>

#include <exception>
#include <utility>

#include "app/runtime.h"

namespace korvane::app::commands {
namespace {

// Reads the parameters and arguments in table order and runs the body; the first failure
// answers the call and nothing of the body runs.
void run_call(const RegisteredCommand& command, const AppHandle& app, CommandCall call) {
  const CommandSpec& spec = *command.spec;
  const Responder responder = call.responder;
  try {
    CommandContext context{spec.name, app, nullptr, std::move(call.window_label)};
    if ((spec.injected & kState) != 0) {
      context.state = app->state();
      if (!context.state) {
        responder.answer(CommandResult::error(state_missing_text(spec.name)));
        return;
      }
    }
    auto read = read_arguments(spec, call.payload);
    if (auto* rejection = std::get_if<std::string>(&read)) {
      responder.answer(CommandResult::error(std::move(*rejection)));
      return;
    }
    Arguments& arguments = std::get<Arguments>(read);
    if (command.body) {
      responder.answer(command.body(context, arguments));
    } else {
      command.task_body(std::move(context), std::move(arguments), responder);
    }
  } catch (const std::exception& error) {
    responder.answer(
        CommandResult::error(fmt::format("command {} failed: {}", spec.name, error.what())));
  }
}

}  // namespace

std::string state_missing_text(std::string_view command) {
  return fmt::format(
      "command {} needs the application state (parameter `state`), which is not registered yet",
      command);
}

bool invoke_handler(const CommandRegistry& registry, const AppHandle& app, CommandCall& call) {
  const RegisteredCommand* command = registry.find(call.name);
  if (command == nullptr) return false;
  call.responder.take_over();
  if (command->spec->runs == Runs::AtOnce) {
    run_call(*command, app, std::move(call));
  } else {
    // The task owns a copy of the body, so it does not depend on the registry's lifetime.
    app->runtime().spawn([command = *command, app, call = std::move(call)]() mutable {
      run_call(command, app, std::move(call));
    });
  }
  return true;
}

}  // namespace korvane::app::commands
