/*
 * Signs the user in with a device code. account_begin_link fetches the code, opens the browser and
 * answers the page at once, while a spawned task polls for the token. That task ends when the
 * request is approved, declined or expired, or when its time runs out, and then announces the
 * result in one event. The task works on a copy of the services, so the clock, HTTP client and
 * token store they refer to must stay usable until it ends.
 */
#include "account/device_sign_in.h"

#include <fmt/format.h>
#include <openssl/crypto.h>

#include <algorithm>

#include "account/reply_text.h"
#include "account/service_address.h"
#include "json/json_value.h"
#include "json/json_writer.h"
#include "logging/logger.h"
#include "net/http_status_text.h"
#include "net/http_url.h"

namespace korvane::account {
namespace {

spdlog::logger& account_log() {
  static auto& log = logging::logger_for(kAccountTarget);
  return log;
}

net::HttpRequest json_post(std::string url, std::string body) {
  return {"POST", std::move(url), {{"content-type", "application/json"}}, std::move(body), {}};
}

std::string device_code_body(const std::string& label) {
  json::JsonWriter writer(json::JsonLayout::Compact);
  writer.open_object();
  writer.key("client");
  writer.string("dps-meter");
  writer.key("device_label");
  writer.string(label);
  writer.close_object();
  return writer.take();
}

std::string device_token_body(const std::string& device_code) {
  json::JsonWriter writer(json::JsonLayout::Compact);
  writer.open_object();
  writer.key("device_code");
  writer.string(device_code);
  writer.close_object();
  return writer.take();
}

// One token request and the meaning of its reply.
DevicePollOutcome request_token(net::HttpClient& http, const DeviceGrant& grant) {
  auto url = account_endpoint("/api/device/token");
  if (!url) return {DevicePollKind::Failed, no_service_address_text()};
  const net::HttpResult result =
      http.send(json_post(std::move(*url), device_token_body(grant.device_code)));
  const net::HttpResponse* response = result.response();
  if (response == nullptr) return {DevicePollKind::Failed, result.failure()};
  return classify_device_poll_reply(response->status, lossy_utf8_text(response->body));
}

void announce(const SignInServices& services, const AccountChangedPayload& payload) {
  // A missing event channel is handled like a failed send: it is logged, and a token already
  // stored stays stored.
  const std::optional<std::string> failed =
      services.emit ? services.emit(kAccountChangedEvent, serialize_account_changed(payload))
                    : std::optional<std::string>("no event channel");
  if (failed) {
    static auto& log = logging::logger_for(kAppTarget);
    log.warn("could not announce the account change: {}", *failed);
  }
}

}  // namespace

// The body is judged before the status, since a service following the OAuth device flow reports
// waiting as an error reply: a 400 with "authorization_pending" means Pending. The status counts
// only when the body gives no answer, so a 200 without a token or an error becomes Failed with
// "HTTP 200".
DevicePollOutcome classify_device_poll_reply(std::uint16_t status, std::string_view body) {
  auto parsed = json::parse_json_value(body);
  const json::JsonValue value = parsed ? std::move(parsed).value() : json::JsonValue();
  if (value.kind() == json::JsonValue::Kind::Object) {
    const json::JsonValue* token = value.find("access_token");
    // An empty token counts as none, and the error member is tried next.
    if (token != nullptr && token->kind() == json::JsonValue::Kind::String &&
        !token->as_string().empty()) {
      return {DevicePollKind::Approved, token->as_string()};
    }
    const json::JsonValue* error = value.find("error");
    if (error != nullptr && error->kind() == json::JsonValue::Kind::String) {
      const std::string& code = error->as_string();
      if (code == "authorization_pending") return {DevicePollKind::Pending, {}};
      if (code == "slow_down") return {DevicePollKind::SlowDown, {}};
      if (code == "expired_token") return {DevicePollKind::Expired, {}};
      if (code == "access_denied") return {DevicePollKind::Denied, {}};
      // An unknown code is passed on as text, and the poll loop tries again after it.
      return {DevicePollKind::Failed, code};
    }
  }
  if (status == 428) return {DevicePollKind::Pending, {}};
  return {DevicePollKind::Failed, fmt::format("HTTP {}", status)};
}

std::string serialize_account_changed(const AccountChangedPayload& payload) {
  json::JsonWriter writer(json::JsonLayout::Compact);
  writer.open_object();
  writer.key("connected");
  writer.boolean(payload.connected);
  // The error member exists only for a failed sign-in; success is just {"connected":true}.
  if (!payload.connected) {
    writer.key("error");
    writer.string(payload.error.value_or(std::string()));
  }
  writer.close_object();
  return writer.take();
}

// Keeps the loop from running without a pause or stalling: 0 and negative values become 1, and 600
// becomes 60.
std::chrono::seconds clamped_poll_interval(std::int64_t interval) {
  return std::chrono::seconds(std::clamp<std::int64_t>(interval, 1, 60));
}

// Bounds the polling whatever the service says: 10 becomes 60 and 86400 becomes 3600.
std::chrono::seconds clamped_poll_lifetime(std::int64_t expires_in) {
  return std::chrono::seconds(std::clamp<std::int64_t>(expires_in, 60, 3600));
}

CommandReply account_begin_link(const SignInServices& services) {
  const std::string host = account_service_name();
  const std::string label = device_label();
  auto url = account_endpoint("/api/device/code");
  if (!url)
    return CommandReply::rejected(
        fmt::format("could not reach {}: {}", host, no_service_address_text()));
  const net::HttpResult result =
      services.http->send(json_post(std::move(*url), device_code_body(label)));
  const net::HttpResponse* response = result.response();
  if (response == nullptr) {
    return CommandReply::rejected(fmt::format("could not reach {}: {}", host, result.failure()));
  }
  if (response->status < 200 || response->status > 299) {
    return CommandReply::rejected(fmt::format("{} refused the request ({})", host,
                                              net::status_with_reason(response->status)));
  }
  auto grant = deserialize_device_grant(lossy_utf8_text(response->body));
  if (!grant) {
    return CommandReply::rejected(
        fmt::format("could not read the response from {}: {}", host, grant.error()));
  }
  // Copied out before the grant is moved into the task below.
  const DeviceLinkStart start = device_link_start_from_grant(*grant);
  // The address comes from the service: only a well-formed web address reaches the browser.
  if (services.open_browser && net::is_safe_browser_url(start.verification_uri_complete)) {
    // Nothing waits on the browser; the reply carries the same address, so the page can still show
    // it.
    services.open_browser(start.verification_uri_complete);
  }
  // The task outlives this call, so it owns the grant and its own copy of the services. `mutable`
  // allows the grant to be moved on.
  services.spawn([services, owned = std::move(grant).value()]() mutable {
    poll_device_token(services, std::move(owned));
  });
  return CommandReply::value(serialize_device_link_start(start));
}

void poll_device_token(const SignInServices& services, DeviceGrant grant) {
  PollClock& clock = *services.clock;
  std::chrono::seconds interval = clamped_poll_interval(grant.interval);
  const auto deadline = clock.now() + clamped_poll_lifetime(grant.expires_in);
  // Starts as the timeout result, so running out of time and an expired code need no text of their
  // own.
  AccountChangedPayload payload{false, "the code expired before it was approved"};
  for (;;) {
    // Tested before the pause, so the last request may fall after the deadline: with a lifetime of
    // 60 and an interval of 25, requests go out at about 25, 50 and 75 seconds.
    if (clock.now() >= deadline) break;
    clock.sleep_for(interval);
    DevicePollOutcome outcome = request_token(*services.http, grant);
    bool finished = true;
    switch (outcome.kind) {
      case DevicePollKind::Approved:
        if (services.tokens->store_account_token(outcome.text)) {
          account_log().info("Account connected");
          payload = {true, std::nullopt};
        } else {
          // `connected` stays false, so the page sees a failure although the service approved.
          payload.error = "signed in, but the token could not be stored securely";
        }
        // Wipes this copy of the token whether or not it was stored; unlike a plain memset, the
        // call is not optimised away.
        OPENSSL_cleanse(outcome.text.data(), outcome.text.size());
        break;
      case DevicePollKind::Pending:
        finished = false;
        break;
      case DevicePollKind::SlowDown:
        // Lasts for the rest of the run and adds up, from 5 to 10 to 15, and may pass the 60
        // second clamp.
        interval += std::chrono::seconds(5);
        account_log().debug("Device poll backing off to {}s", interval.count());
        finished = false;
        break;
      case DevicePollKind::Expired:
        break;
      case DevicePollKind::Denied:
        payload.error = "the request was declined";
        break;
      case DevicePollKind::Failed:
        account_log().debug("Device poll could not complete: {}", outcome.text);
        // A lost connection or an unknown error does not end the sign-in; the deadline limits the
        // retries.
        finished = false;
        break;
    }
    if (finished) break;
  }
  announce(services, payload);
}

}  // namespace korvane::account
