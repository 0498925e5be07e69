// The published roster's address comes from the build (KV_CONTENT_SERVER_ORIGIN); there is
// no built-in one.
#include "supporters/roster_refresh.h"

#ifndef KV_CONTENT_SERVER_ORIGIN
#define KV_CONTENT_SERVER_ORIGIN ""
#endif

namespace korvane::supporters {

std::optional<std::string> published_roster_url() {
  constexpr std::string_view kOrigin = KV_CONTENT_SERVER_ORIGIN;
  if (kOrigin.empty()) return std::nullopt;
  return std::string(kOrigin) + std::string(kPublishedRosterPath);
}

}  // namespace korvane::supporters
