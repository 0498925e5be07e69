#pragma once
// The real HTTP client, on libcurl with OpenSSL: certificate checks on, time-out for the
// whole exchange, redirects followed here (not by libcurl) so that each hop passes the
// rules of redirect_plan.h, reply bodies cut off at their limit as they arrive. Handles
// are pooled so that connections are reused; any number of threads may send at once.

#include <memory>

#include "net/http_client.h"
#include "net/http_client_settings.h"

namespace korvane::net {

std::shared_ptr<HttpClient> make_http_client(const HttpClientSettings& settings);

}  // namespace korvane::net
