#pragma once
// Device-code sign-in: `account_begin_link` asks the service for a code, opens the
// verification page in the browser and starts `poll_device_token`, which asks for the token
// at the service's pace until the user approves, declines or the code runs out, stores the
// token and ends with exactly one "account-changed".

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "account/account_records.h"
#include "account/command_reply.h"
#include "account/sign_in_services.h"

namespace korvane::account {

inline constexpr std::string_view kAppTarget = "korvane_dps_meter_lib::app";
inline constexpr std::string_view kAccountChangedEvent = "account-changed";

enum class DevicePollKind { Approved, Pending, SlowDown, Expired, Denied, Failed };

struct DevicePollOutcome {
  DevicePollKind kind = DevicePollKind::Failed;
  std::string text;  // Approved: the token; Failed: what went wrong
  bool operator==(const DevicePollOutcome&) const = default;
};

// The meaning of one token reply: a non-empty "access_token" wins, then a string "error",
// then 428 is pending and anything else failed with "HTTP {status}".
DevicePollOutcome classify_device_poll_reply(std::uint16_t status, std::string_view body);

struct AccountChangedPayload {
  bool connected = false;
  std::optional<std::string> error;  // only when not connected
};
// {"connected":true} or {"connected":false,"error":"..."}
std::string serialize_account_changed(const AccountChangedPayload& payload);

// The waits of a poll: the grant's interval clamped to 1..60 s, its lifetime to 60..3600 s.
std::chrono::seconds clamped_poll_interval(std::int64_t interval);
std::chrono::seconds clamped_poll_lifetime(std::int64_t expires_in);

// The command body; replies with DeviceLinkStart or rejects with the start's failure text.
CommandReply account_begin_link(const SignInServices& services);

// The poll itself, on the calling thread (account_begin_link spawns it).
void poll_device_token(const SignInServices& services, DeviceGrant grant);

}  // namespace korvane::account
