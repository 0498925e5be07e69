#pragma once
// Reading and judging the URLs the program sends requests to or hands to the browser.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::net {

struct HttpUrl {
  std::string scheme;      // "http" or "https", lower case
  std::string host;        // lower case; an IPv6 address in brackets ("[::1]")
  std::uint16_t port = 0;  // as given, else the scheme's own
  std::string text;        // the whole URL in the form the parser wrote it back
};

// An absolute http or https URL with a host; none for anything else (no scheme, another
// scheme, blanks, an empty text).
std::optional<HttpUrl> parse_http_url(std::string_view text);

// 127.0.0.1, ::1 and localhost: the hosts plain http may go to.
bool is_loopback_host(std::string_view host);

// Same scheme, host and port.
bool same_origin(const HttpUrl& a, const HttpUrl& b);

// A link from outside that may be handed to the browser: an absolute http or https URL with
// a host and without blanks, quotes or control characters anywhere in the text.
bool is_safe_browser_url(std::string_view text);

// The scheme of an absolute URL ("mailto" for "mailto:a@b"), lower-cased; none when the
// text does not start with one.
std::optional<std::string> url_scheme(std::string_view text);

}  // namespace korvane::net
