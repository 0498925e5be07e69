// The account panel's cached status and signing out on this machine.
#include <mutex>

#include "app/app_state.h"
#include "app/commands/account_token_file.h"
#include "app/commands/command_groups.h"
#include "app/commands/command_log.h"

namespace korvane::app::commands {
namespace {

CommandResult account_sign_out(const CommandContext& context, const Arguments&) {
  AppState& state = *context.state;
  delete_account_token(state.data_dir);
  {
    std::lock_guard lock(state.account_cache.mutex);
    state.account_cache.value = AccountStatus{AccountStatus::Kind::SignedOut, nullptr};
  }
  command_log().info("Account signed out on this machine");
  return CommandResult::null();
}

}  // namespace

void register_account_cache_commands(CommandRegistry& registry) {
  registry.add("account_sign_out", account_sign_out);
}

}  // namespace korvane::app::commands
