#pragma once
// The standard reason phrases of HTTP status codes, for messages such as
// "the account service refused the request (503 Service Unavailable)".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::net {

// "Not Found" for 404; none for a code without a registered phrase.
std::optional<std::string_view> status_reason(std::uint16_t status);

// "404 Not Found", or "599 <unknown status code>".
std::string status_with_reason(std::uint16_t status);

}  // namespace korvane::net
