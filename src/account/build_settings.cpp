/*
 * Hands out values compiled in through macros; the guards let definitions from the build win over
 * the defaults here.
 */
#include "account/build_settings.h"

#ifndef KV_ACCOUNT_SERVICE_ORIGIN
#define KV_ACCOUNT_SERVICE_ORIGIN ""
#endif
#ifndef KV_TOKEN_ENTROPY
#define KV_TOKEN_ENTROPY "bluefin.keyring.q8"
#endif

namespace korvane::account {

std::optional<std::string_view> built_in_account_origin() {
  constexpr std::string_view kOrigin = KV_ACCOUNT_SERVICE_ORIGIN;
  if (kOrigin.empty()) return std::nullopt;
  return kOrigin;
}

// Tokens already sealed need this same value to be opened again.
std::string_view token_entropy() {
  return KV_TOKEN_ENTROPY;
}

}  // namespace korvane::account
