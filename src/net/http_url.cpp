/*
 * Splits and judges URLs, with libcurl's URL API doing the real parsing. The scheme is checked by
 * hand first, so text that is not http or https never reaches curl, and the browser check adds a
 * byte filter before the same parse. Hosts and schemes are lower-cased on the way in, which lets
 * the origin comparison use plain string equality. Failure is an empty optional throughout,
 * without a reason.
 */
#include "net/http_url.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace korvane::net {
namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlTextDeleter {
  void operator()(char* text) const { curl_free(text); }
};
using CurlText = std::unique_ptr<char, CurlTextDeleter>;

std::optional<std::string> url_part(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* raw = nullptr;
  // A part the URL does not have comes back as an error code, so a missing part and a failed call
  // both give none.
  if (curl_url_get(url, part, &raw, flags) != CURLUE_OK || raw == nullptr) return std::nullopt;
  CurlText owned(raw);
  return std::string(raw);
}

// The lambda takes unsigned char because tolower is undefined for negative values, which a plain
// char holds for bytes from 0x80 up.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

std::optional<HttpUrl> parse_http_url(std::string_view text) {
  // A NUL inside the text would end the c_str() handed to curl early, and the URL parsed would be
  // shorter than the text judged.
  if (text.empty() || text.find('\0') != std::string_view::npos) return std::nullopt;
  const auto scheme = url_scheme(text);
  if (!scheme || (*scheme != "http" && *scheme != "https")) return std::nullopt;
  // "scheme://" and then the host itself; the parser would forgive "https:///x".
  const std::string_view rest = text.substr(scheme->size() + 1);
  if (!rest.starts_with("//") || rest.size() < 3 || rest[2] == '/') return std::nullopt;
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url) return std::nullopt;
  const std::string owned(text);
  if (curl_url_set(url.get(), CURLUPART_URL, owned.c_str(), 0) != CURLUE_OK) return std::nullopt;
  auto host = url_part(url.get(), CURLUPART_HOST);
  auto port = url_part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  auto whole = url_part(url.get(), CURLUPART_URL);
  if (!host || host->empty() || !port || !whole) return std::nullopt;
  HttpUrl parsed;
  parsed.scheme = *scheme;
  parsed.host = lower(std::move(*host));
  const int number = std::atoi(port->c_str());
  if (number <= 0 || number > 65535) return std::nullopt;
  parsed.port = static_cast<std::uint16_t>(number);
  parsed.text = std::move(*whole);
  return parsed;
}

bool is_loopback_host(std::string_view host) {
  const std::string h = lower(std::string(host));
  return h == "127.0.0.1" || h == "[::1]" || h == "::1" || h == "localhost";
}

bool same_origin(const HttpUrl& a, const HttpUrl& b) {
  return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

bool is_safe_browser_url(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F || c == '"' || c == '\'' || c == '`') return false;
  }
  return parse_http_url(text).has_value();
}

// Only the characters before the first colon are checked, so "localhost:8080" gives "localhost";
// callers must compare the result with the schemes they accept.
std::optional<std::string> url_scheme(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const std::string_view scheme = text.substr(0, colon);
  if (!std::isalpha(static_cast<unsigned char>(scheme.front()))) return std::nullopt;
  for (const char c : scheme) {
    const auto byte = static_cast<unsigned char>(c);
    if (!std::isalnum(byte) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  return lower(std::string(scheme));
}

}  // namespace korvane::net
