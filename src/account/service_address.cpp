/*
 * Resolves the service's address from the environment first and the build's origin second, and
 * makes the texts that name the service and this computer. Messages take the host from the build's
 * origin alone, so they keep naming it even while KORVANE_API sends requests elsewhere.
 */
#include "account/service_address.h"

#include <fmt/format.h>
#include <stdlib.h>

#include "base/build_settings.h"
#include "base/unicode_text.h"

namespace korvane::account {
namespace {

// Unset and not valid UTF-8 both give none, so callers move on to their next choice; a variable
// set to nothing is still a value.
std::optional<std::string> unicode_env(const char* name) {
  const char* value = getenv(name);
  if (value == nullptr || !base::is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

}  // namespace

std::optional<std::string_view> built_in_account_origin() {
  if (base::kAccountServiceOrigin.empty()) return std::nullopt;
  return base::kAccountServiceOrigin;
}

std::optional<std::string> api_base_url() {
  if (auto value = unicode_env("KORVANE_API")) return value;
  if (const auto origin = built_in_account_origin()) return std::string(*origin);
  return std::nullopt;
}

std::optional<std::string> account_endpoint(std::string_view path) {
  auto base = api_base_url();
  if (!base) return std::nullopt;
  *base += path;
  return base;
}

std::string account_service_name() {
  if (const auto origin = built_in_account_origin()) {
    std::string_view host = *origin;
    if (const std::size_t scheme = host.find("://"); scheme != std::string_view::npos) {
      host.remove_prefix(scheme + 3);
    }
    // Cuts any path after the host; without a slash, find gives npos and substr keeps everything.
    host = host.substr(0, host.find('/'));
    if (!host.empty()) return std::string(host);
  }
  return "the account service";
}

std::string no_service_address_text() {
  return "no address is set for the account service (KORVANE_API, or the build's account "
         "service origin)";
}

std::string device_label() {
  auto name = unicode_env("COMPUTERNAME");
  if (!name) name = unicode_env("HOSTNAME");
  return fmt::format("Korvane Meter on {}", name ? *name : std::string("PC"));
}

}  // namespace korvane::account
