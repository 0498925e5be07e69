// The account panel's cached status and signing out on this machine.
#include <optional>

#include "account/account_records.h"
#include "account/token_store.h"
#include "app/app_state.h"
#include "app/commands/command_bodies.h"
#include "app/commands/command_log.h"

namespace korvane::app::commands {
CommandResult account_status_cached(const CommandContext& context, const Arguments&) {
  // Not asked yet and asked without an account both read as null; nothing goes out.
  const std::optional<account::AccountSummary> summary = context.state->account_cache.summary();
  return summary ? CommandResult::json(account::serialize_account_summary(*summary))
                 : CommandResult::null();
}

CommandResult account_sign_out(const CommandContext& context, const Arguments&) {
  AppState& state = *context.state;
  if (state.tokens) {
    state.tokens->delete_account_token();
  } else {
    // Removing the file needs no key: a store of its own on the same folder will do.
    account::TokenStore(state.data_dir, nullptr).delete_account_token();
  }
  state.account_cache.set_asked(std::nullopt);
  command_log().info("Account signed out on this machine");
  return CommandResult::null();
}

}  // namespace korvane::app::commands
