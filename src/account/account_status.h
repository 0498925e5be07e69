#pragma once
// The account status query: GET "/api/me" with the stored token.

#include <optional>

#include "account/account_records.h"
#include "account/token_store.h"
#include "net/http_client.h"

namespace korvane::account {

// The header that proves the user's identity.
net::HttpHeader bearer_header(const std::string& token);

// No token: none, and nothing is sent. 401: INFO "Account token is no longer valid; signing
// out" and the token is removed. A transport failure, another status or an unreadable body:
// none, the token stays.
std::optional<AccountSummary> fetch_account_summary(TokenStore& tokens, net::HttpClient& http);

}  // namespace korvane::account
