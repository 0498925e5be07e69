#pragma once
// Values fixed when the program is built (CMake cache variables).

#include <optional>
#include <string_view>

namespace korvane::account {

// The account service's own origin ("https://" and a host); none when the build has none,
// and then nothing is sent unless KORVANE_API names a service.
std::optional<std::string_view> built_in_account_origin();

// The fixed associated data every protected token is sealed under.
std::string_view token_entropy();

}  // namespace korvane::account
