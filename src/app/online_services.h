#pragma once
// The online services as the application's parts make them: the account token store, the
// shared HTTP client, the fight uploader, the sign-in's needs and the desktop opener, taken
// from the application state. A state without a client or a token store (kvtool, tests)
// still gets working stand-ins: requests then fail as unreachable, tokens are not kept.

#include <memory>

#include "account/fight_upload.h"
#include "account/sign_in_services.h"
#include "account/token_store.h"
#include "account/web_commands.h"
#include "app/application.h"
#include "net/http_client.h"

namespace korvane::app {

struct AppState;

// The state's client, or one that answers every request with a failure.
std::shared_ptr<net::HttpClient> shared_http_of(const AppState& state);
// The state's token store, or one on its data folder without a keyring.
std::shared_ptr<account::TokenStore> token_store_of(const AppState& state);
// The state's desktop opener, or one that only logs the address.
account::UrlOpener url_opener_of(const AppState& state);

// A fight without a stored slice gets one rebuilt from the data folder's packet logs.
account::SliceRebuilder slice_from_packet_logs();

// The upload of one saved fight with the state's client, token store and data folder.
account::FightUploader state_fight_uploader(const std::shared_ptr<AppState>& state);

// The sign-in's client, tokens, steady clock, events to every window, opener, and the poll on
// the runtime's blocking pool.
account::SignInServices sign_in_services(const AppHandle& app, const AppState& state);

}  // namespace korvane::app
