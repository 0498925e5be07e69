/*
 * Connects the shell's page calls to the command registry: the hook checks the name, parses the
 * argument text and wraps the shell's reply in a Responder before calling invoke_handler.
 */
#include "app/commands/shell_hook.h"

#include "app/commands/command_groups.h"
#include "app/commands/invoke_handler.h"

namespace korvane::app::commands {

shell::CommandHandler shell_command_handler(std::shared_ptr<const CommandRegistry> registry,
                                            std::weak_ptr<Application> app) {
  return [registry = std::move(registry), app = std::move(app)](shell::CommandCall& call) {
    const AppHandle handle = app.lock();
    // Both cases return false before the reply is touched: the application is already gone, or no
    // command has this name.
    if (!handle || registry->find(call.name) == nullptr) return false;
    auto parsed = json::parse_json_value(call.args_json);
    CallPayload payload =
        parsed ? CallPayload(std::move(parsed).value()) : CallPayload(RawBody{call.args_json});
    // The reply is copied into the Responder because a task may answer after this function, and
    // the call it was given, have ended.
    shell::CommandReply reply = call.reply;
    CommandCall command{call.name, std::move(payload), call.label,
                        Responder(call.name, [reply](CommandResult result) {
                          if (result.ok) {
                            reply.resolve(std::move(result.text));
                          } else {
                            reply.reject(std::move(result.text));
                          }
                        })};
    return invoke_handler(*registry, handle, command);
  };
}

void install_command_handler(const AppHandle& app) {
  auto registry = std::make_shared<const CommandRegistry>(all_commands());
  app->shell().set_command_handler(shell_command_handler(std::move(registry), app));
}

}  // namespace korvane::app::commands
