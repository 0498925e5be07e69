#pragma once
// The published roster's fetch through the program's shared HTTP client.

#include <memory>
#include <string>

#include "supporters/roster_refresh.h"

namespace korvane::net {
class HttpClient;
}

namespace korvane::supporters {

// One GET of `url` per call, the body cut off by the client as it passes the limit.
RosterFetch http_roster_fetch(std::shared_ptr<net::HttpClient> client, std::string url);

// The fetch of this build's published roster; empty (no request ever) when the build has no
// content server address.
RosterFetch published_roster_fetch(std::shared_ptr<net::HttpClient> client);

}  // namespace korvane::supporters
