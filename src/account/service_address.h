#pragma once
// Where the account service is and how this computer names itself to it. The environment
// is read at every call; nothing is cached.

#include <optional>
#include <string>
#include <string_view>

namespace korvane::account {

inline constexpr std::string_view kAccountTarget = "korvane_dps_meter_lib::account";

// The account service's origin of this build ("https://" and a host); none when the build has
// none, and then nothing is sent unless KORVANE_API names a service.
std::optional<std::string_view> built_in_account_origin();

// KORVANE_API exactly as set (when it is valid UTF-8; an empty value too), else the build's
// origin; none when neither names a service. Paths are appended as they stand.
std::optional<std::string> api_base_url();

// The base followed by `path`; none without a base.
std::optional<std::string> account_endpoint(std::string_view path);

// How messages name the service: the host of the build's origin, else "the account service".
std::string account_service_name();

// The description of the failure when no address is known, used like a transport error.
std::string no_service_address_text();

// "Korvane Meter on {}" with COMPUTERNAME, else HOSTNAME, else "PC".
std::string device_label();

}  // namespace korvane::account
