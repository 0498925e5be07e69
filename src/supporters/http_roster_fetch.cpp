/*
 * Wraps the shared HTTP client as the fetch function that the roster refresh calls. An HTTP
 * response of any status is passed on as a response, leaving the caller to judge the code; a
 * request without one becomes a failure.
 */
#include "supporters/http_roster_fetch.h"

#include <utility>

#include "net/http_client.h"

namespace korvane::supporters {

RosterFetch http_roster_fetch(std::shared_ptr<net::HttpClient> client, std::string url) {
  // The closure owns its share of the client and its own URL, so it can outlive this call.
  return [client = std::move(client), url = std::move(url)](std::size_t max_body_bytes) {
    net::HttpRequest request;
    request.method = "GET";
    request.url = url;
    request.max_body_bytes = max_body_bytes;
    net::HttpResult result = client->send(request);
    if (net::HttpResponse* response = result.response()) {
      return RosterFetchResult(RosterResponse{response->status, std::move(response->body)});
    }
    return RosterFetchResult(RosterFetchFailure{result.failure()});
  };
}

RosterFetch published_roster_fetch(std::shared_ptr<net::HttpClient> client) {
  std::optional<std::string> url = published_roster_url();
  if (!url) return {};
  return http_roster_fetch(std::move(client), std::move(*url));
}

}  // namespace korvane::supporters
