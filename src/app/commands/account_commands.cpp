// The account, sharing, web, developer-log and update commands. Every body that waits on the
// network or the disk runs on the blocking pool, so the task threads stay free for the tick.
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "account/dev_logs.h"
#include "account/device_sign_in.h"
#include "account/web_commands.h"
#include "app/app_log.h"
#include "app/app_state.h"
#include "app/commands/command_bodies.h"
#include "app/online_services.h"
#include "app/runtime.h"
#include "net/curl_http_client.h"
#include "net/http_client_settings.h"
#include "share/share_files.h"
#include "share/share_preview.h"

namespace korvane::app::commands {
namespace {

// Takes the reply by value so that its JSON or its rejection text can be moved out; the rejection
// is dereferenced only when the reply is not ok.
CommandResult result_of(account::CommandReply reply) {
  if (reply.ok()) return CommandResult::json(std::move(reply.json));
  return CommandResult::error(std::move(*reply.rejection));
}

// Runs `work` on the blocking pool and answers with what it gives; a job that throws is
// rejected with its description.
template <typename Work>
void answer_from_blocking_pool(const CommandContext& context, Responder responder, Work work) {
  // The job may run after the calling command has returned, so it owns the responder and the work
  // and keeps no reference to the context. Whatever `work` needs must be captured by value or
  // through a shared pointer.
  context.app->runtime().spawn_blocking(
      [responder = std::move(responder), work = std::move(work)]() mutable {
        try {
          // The work finishes before the responder is used, so an exception from it leaves the
          // responder unanswered and the handler below can still send the rejection.
          responder.answer(work());
        } catch (const std::exception& failure) {
          responder.answer(CommandResult::error(failure.what()));
        }
      });
}

}  // namespace

// The job holds a shared pointer to the state, which keeps the state alive until the job ends. The
// token store and the HTTP client are looked up inside the job, so an exception from either lookup
// also becomes a rejection.
void account_status(CommandContext context, Arguments, Responder responder) {
  std::shared_ptr<AppState> state = context.state;
  answer_from_blocking_pool(context, std::move(responder), [state] {
    return result_of(account::account_status(*token_store_of(*state), *shared_http_of(*state),
                                             state->account_cache));
  });
}

void account_begin_link(CommandContext context, Arguments, Responder responder) {
  // Unlike the token store and client lookups of the status command, the services are put together
  // on the calling thread, before the job is queued; an exception here does not pass through the
  // pool's handler.
  account::SignInServices services = sign_in_services(context.app, *context.state);
  answer_from_blocking_pool(context, std::move(responder), [services = std::move(services)] {
    return result_of(account::account_begin_link(services));
  });
}

void fetch_url(CommandContext context, Arguments args, Responder responder) {
  // The text is copied into the job because the arguments belong to this call and are gone once it
  // returns.
  answer_from_blocking_pool(context, std::move(responder), [url = args.text("url")] {
    // A client of its own for every call, never the account service's.
    const std::shared_ptr<net::HttpClient> client =
        net::make_http_client(net::web_fetch_client_settings());
    return result_of(account::fetch_url(url, *client));
  });
}

void upload_fight(CommandContext context, Arguments args, Responder responder) {
  std::shared_ptr<AppState> state = context.state;
  answer_from_blocking_pool(context, std::move(responder), [state, id = args.text("fightId")] {
    // The uploader receives the shared pointer itself, not a plain reference to the state.
    return result_of(account::upload_fight(*state->history, id, state_fight_uploader(state)));
  });
}

void share_status(CommandContext context, Arguments, Responder responder) {
  // Only the folder path is copied, so this job does not keep the application state alive while it
  // scans.
  answer_from_blocking_pool(context, std::move(responder), [data_dir = context.state->data_dir] {
    return result_of(account::share_status(
        data_dir, [](const std::filesystem::path& dir) { return share::scan_share_files(dir); }));
  });
}

void preview_share(CommandContext context, Arguments args, Responder responder) {
  std::shared_ptr<AppState> state = context.state;
  answer_from_blocking_pool(context, std::move(responder), [state, id = args.text("fightId")] {
    // The record lookup and the preview both happen in the job; the callback turns the record into
    // its preview using the data folder passed beside it.
    return result_of(account::preview_share(
        *state->history, id, state->data_dir,
        [](const records::FightRecord& record, const std::filesystem::path& data_dir) {
          return share::share_preview_task(record, data_dir);
        }));
  });
}

// Answers directly on the calling thread, without the blocking pool, so the opener runs before
// this function returns.
CommandResult open_url(const CommandContext& context, const Arguments& args) {
  AppState& state = *context.state;
  return result_of(account::open_url(args.text("url"), state.data_dir, url_opener_of(state)));
}

void send_logs_to_dev(CommandContext context, Arguments, Responder responder) {
  std::shared_ptr<AppState> state = context.state;
  answer_from_blocking_pool(context, std::move(responder), [state] {
    auto outcome = account::send_logs_to_dev(state->data_dir, *token_store_of(*state),
                                             *shared_http_of(*state));
    // The outcome holds either a failure text or a report. The text is tested first, so the
    // `std::get` below is reached only with a report.
    if (auto* failure = std::get_if<std::string>(&outcome)) {
      return CommandResult::error(std::move(*failure));
    }
    return CommandResult::json(
        account::dev_logs_response(std::get<account::DevLogsReport>(outcome)));
  });
}

// This build updates through the system's package manager: no installer is ever fetched or
// started, whatever the page offers.
CommandResult show_update_window(const CommandContext&, const Arguments& args) {
  app_log().info(
      "Update {} available (running {}); this install updates through its package "
      "manager",
      args.text("latest"), args.text("current"));
  // The page gets a successful reply holding the JSON value false, not a rejection.
  return CommandResult::json("false");
}

}  // namespace korvane::app::commands
