/*
 * Asks the account service about the stored token's account and forgets the token when the service
 * answers 401. Each way of getting no summary ends in the same empty result, so a caller cannot
 * tell a missing sign-in from a lost connection.
 */
#include "account/account_status.h"

#include "account/reply_text.h"
#include "account/service_address.h"
#include "logging/logger.h"

namespace korvane::account {

net::HttpHeader bearer_header(const std::string& token) {
  return {"authorization", "Bearer " + token};
}

std::optional<AccountSummary> fetch_account_summary(TokenStore& tokens, net::HttpClient& http) {
  // Resolved before the token is loaded, so a build without a service never touches the token
  // store.
  auto url = account_endpoint("/api/me");
  if (!url) return std::nullopt;  // no service: as if it could not be reached
  std::optional<std::string> token = tokens.load_account_token();
  if (!token) return std::nullopt;
  net::HttpRequest request{"GET", std::move(*url), {bearer_header(*token)}, std::nullopt, {}};
  token.reset();
  const net::HttpResult result = http.send(request);
  const net::HttpResponse* response = result.response();
  if (response == nullptr) return std::nullopt;
  if (response->status == 401) {
    static auto& log = logging::logger_for(kAccountTarget);
    log.info("Account token is no longer valid; signing out");
    // Only this status removes the token; a 500, for instance, leaves the user signed in.
    tokens.delete_account_token();
    return std::nullopt;
  }
  if (response->status < 200 || response->status > 299) return std::nullopt;
  auto summary = deserialize_account_summary(lossy_utf8_text(response->body));
  if (!summary) return std::nullopt;
  return std::move(summary).value();
}

}  // namespace korvane::account
