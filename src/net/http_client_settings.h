#pragma once
// How a client built by make_http_client behaves.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace korvane::net {

inline constexpr std::size_t kDefaultMaxBodyBytes = 8 * 1024 * 1024;

enum class PlainHttp {
  LoopbackOnly,  // http only to 127.0.0.1, ::1 and localhost; redirects only to https
  Anywhere,      // http and https to any host, redirects included
};

struct HttpClientSettings {
  std::optional<std::string> user_agent;      // none: no User-Agent header at all
  std::chrono::milliseconds timeout{30'000};  // the whole exchange, redirects included
  int max_redirects = 10;
  std::size_t max_body_bytes = kDefaultMaxBodyBytes;  // unless a request sets its own
  PlainHttp plain_http = PlainHttp::LoopbackOnly;
};

// The one shared client: the program's User-Agent, 30 s, loopback-only plain http.
HttpClientSettings service_client_settings();
// The client of `fetch_url`: no User-Agent of the program's, any http or https host.
HttpClientSettings web_fetch_client_settings();

}  // namespace korvane::net
