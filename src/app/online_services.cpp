#include "app/online_services.h"

#include <utility>

#include "account/share_state_files.h"
#include "app/app_state.h"
#include "app/runtime.h"
#include "share/packet_log_lines.h"
#include "share/slice_rebuild.h"
#include "shell/shell.h"

namespace korvane::app {
namespace {

// Fails each request at once through the ordinary failure result, so callers handle it like an
// unreachable server.
class NoHttpClient final : public net::HttpClient {
 public:
  net::HttpResult send(const net::HttpRequest&) override {
    return net::HttpFailure{"no HTTP client could be built"};
  }
};

}  // namespace

std::shared_ptr<net::HttpClient> shared_http_of(const AppState& state) {
  if (state.http) return state.http;
  return std::make_shared<NoHttpClient>();
}

std::shared_ptr<account::TokenStore> token_store_of(const AppState& state) {
  if (state.tokens) return state.tokens;
  return std::make_shared<account::TokenStore>(state.data_dir, nullptr);
}

account::UrlOpener url_opener_of(const AppState& state) {
  return state.url_opener ? state.url_opener : account::logging_url_opener();
}

account::SliceRebuilder slice_from_packet_logs() {
  return [](const records::FightRecord& record, const std::filesystem::path& data_dir)
             -> std::variant<std::vector<std::uint8_t>, std::string> {
    auto rebuilt = share::replay_fight_slice(record, share::packet_logs_newest_first(data_dir));
    // The rebuild gives either an error text or the slice; whichever it is gets moved out, which
    // avoids copying the bytes.
    if (auto* error = std::get_if<std::string>(&rebuilt)) return std::move(*error);
    return std::move(std::get<share::RebuiltSlice>(rebuilt).bytes);
  };
}

account::FightUploader state_fight_uploader(const std::shared_ptr<AppState>& state) {
  // Client and token store are picked once, here, and reused for each upload. The captured
  // pointers also keep them alive for the references in the services struct below.
  return [state, http = shared_http_of(*state),
          tokens = token_store_of(*state)](const records::FightRecord& record) {
    const account::FightUploadServices services{*http, *tokens, state->data_dir,
                                                account::share_state_files_on_disk(),
                                                slice_from_packet_logs()};
    return account::upload_fight_to_service(services, record);
  };
}

// The state is read during this call and not captured, so the result does not depend on its
// lifetime.
account::SignInServices sign_in_services(const AppHandle& app, const AppState& state) {
  account::SignInServices services;
  services.http = shared_http_of(state);
  services.tokens = token_store_of(state);
  services.clock = account::steady_poll_clock();
  // None means the event was sent; otherwise the shell's error text comes back.
  services.emit = [app](std::string_view event,
                        const std::string& payload) -> std::optional<std::string> {
    const shell::ShellStatus sent = app->shell().emit_all(event, payload);
    if (sent) return std::nullopt;
    return sent.error();
  };
  services.open_browser = url_opener_of(state);
  // The poll sleeps between its requests: it belongs on the blocking pool.
  services.spawn = [runtime = app->runtime_handle()](std::function<void()> job) {
    runtime->spawn_blocking(std::move(job));
  };
  return services;
}

}  // namespace korvane::app
