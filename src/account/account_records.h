#pragma once
// The records exchanged with the account service about the account: the account summary
// ("/api/me"), the device grant ("/api/device/code") and what the page receives when a
// sign-in starts.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "json/json_result.h"
#include "json/json_value.h"

namespace korvane::json {
struct JsonRecordSpec;
}  // namespace korvane::json

namespace korvane::account {

struct AccountSummary {
  std::optional<std::string> display_name;
  bool supporter = false;
  std::vector<std::string> scopes;
  // Every other member of the reply, reaching the pages unchanged; never one of the three
  // keys above. std::map orders std::string keys by unsigned byte value.
  std::map<std::string, json::JsonValue> extra;

  friend bool operator==(const AccountSummary&, const AccountSummary&) = default;
};

struct DeviceGrant {
  std::string device_code;
  std::string user_code;
  std::int64_t expires_in = 0;
  std::int64_t interval = 0;
  std::string verification_uri;
  std::string verification_uri_complete;

  friend bool operator==(const DeviceGrant&, const DeviceGrant&) = default;
};

struct DeviceLinkStart {
  std::string user_code;
  std::string verification_uri;
  std::string verification_uri_complete;
  std::int64_t expires_in = 0;

  friend bool operator==(const DeviceLinkStart&, const DeviceLinkStart&) = default;
};

// A JSON object (nothing but blanks around it); "displayName" a string or null, "supporter"
// a boolean, "scopes" an array of strings, each at most once; errors name the first problem.
json::JsonResult<AccountSummary> deserialize_account_summary(std::string_view body);
// Compact: "displayName" (null when absent), "supporter", "scopes", then `extra` by key.
std::string serialize_account_summary(const AccountSummary& summary);
// "null" for none.
std::string serialize_account_summary(const std::optional<AccountSummary>& summary);

// All six fields required; an array of the six values in field order is read too.
json::JsonResult<DeviceGrant> deserialize_device_grant(std::string_view body);

DeviceLinkStart device_link_start_from_grant(const DeviceGrant& grant);
// {"userCode":..,"verificationUri":..,"verificationUriComplete":..,"expiresIn":..}
std::string serialize_device_link_start(const DeviceLinkStart& start);

const json::JsonRecordSpec& json_record_spec(std::type_identity<DeviceGrant>);
const json::JsonRecordSpec& json_record_spec(std::type_identity<DeviceLinkStart>);

}  // namespace korvane::account
