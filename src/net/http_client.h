#pragma once
// The program's HTTP client as the rest of the code sees it: a request goes in, a status with
// its body (or a transport failure) comes out. The real client sits on libcurl
// (curl_http_client.h); tests hand in fakes or point the real one at a loopback server.
//
//   net::HttpRequest request{"GET", base + "/api/me"};
//   request.headers.push_back({"authorization", "Bearer " + token});
//   const net::HttpResult result = client.send(request);
//   if (const auto* response = result.response()) { ... response->status ... }

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace korvane::net {

struct HttpHeader {
  std::string name;
  std::string value;
  bool operator==(const HttpHeader&) const = default;
};

struct HttpRequest {
  std::string method;  // "GET", "POST", "PUT"
  std::string url;
  std::vector<HttpHeader> headers;
  std::optional<std::string> body;
  // Replies whose body grows past this many bytes are cut off as they arrive and fail;
  // none means the client's own limit.
  std::optional<std::size_t> max_body_bytes;
};

struct HttpResponse {
  std::uint16_t status = 0;
  std::vector<HttpHeader> headers;  // of the final reply, names as the server sent them
  std::string body;

  // The first header of that name, compared without regard to letter case.
  const std::string* header(std::string_view name) const;
};

// No reply: the URL was refused, or connecting, TLS, the time-out or reading failed.
struct HttpFailure {
  std::string message;  // one line, e.g. "Failed to connect to 127.0.0.1 port 9: ..."
};

class HttpResult : public base::Result<HttpResponse, HttpFailure> {
 public:
  using base::Result<HttpResponse, HttpFailure>::Result;

  const HttpResponse* response() const { return ok() ? &value() : nullptr; }
  HttpResponse* response() { return ok() ? &value() : nullptr; }
  // Empty when a reply arrived.
  const std::string& failure() const { return error(); }
};

// Safe to use from any number of threads at once.
class HttpClient {
 public:
  virtual ~HttpClient() = default;
  virtual HttpResult send(const HttpRequest& request) = 0;
};

}  // namespace korvane::net
