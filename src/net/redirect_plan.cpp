/*
 * Decides whether a request may be sent and what follows a redirect, without doing any I/O. A
 * refusal is returned as an HttpFailure with a readable text. The next request starts as a copy of
 * the current one and is then cut down, so whatever no rule removes is carried along.
 */
#include "net/redirect_plan.h"

#include <fmt/format.h>
#include <strings.h>

#include <algorithm>

namespace korvane::net {
namespace {

// The sizes are compared first because strncasecmp looks only at the given number of bytes:
// "cookie2" would otherwise match "cookie".
bool header_is(const HttpHeader& header, std::string_view name) {
  return header.name.size() == name.size() &&
         strncasecmp(header.name.data(), name.data(), name.size()) == 0;
}

void drop_headers(HttpRequest& request, std::initializer_list<std::string_view> names) {
  std::erase_if(request.headers, [&](const HttpHeader& header) {
    return std::any_of(names.begin(), names.end(),
                       [&](std::string_view name) { return header_is(header, name); });
  });
}

}  // namespace

bool is_redirect_status(std::uint16_t status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::optional<HttpFailure> check_request_url(const std::optional<HttpUrl>& url,
                                             std::string_view text, PlainHttp plain) {
  if (!url) return HttpFailure{fmt::format("not a valid http or https URL: \"{}\"", text)};
  if (url->scheme == "http" && plain == PlainHttp::LoopbackOnly && !is_loopback_host(url->host)) {
    return HttpFailure{fmt::format(
        "refused to send a request in clear text to {}: only https is allowed", url->host)};
  }
  return std::nullopt;
}

std::variant<HttpRequest, HttpFailure> plan_redirect(const HttpRequest& current,
                                                     const HttpUrl& from, std::uint16_t status,
                                                     std::string_view target, PlainHttp plain) {
  const auto to = parse_http_url(target);
  if (!to)
    return HttpFailure{
        fmt::format("redirect to an address that is not http or https: \"{}\"", target)};
  if (to->scheme != "https" && plain == PlainHttp::LoopbackOnly) {
    return HttpFailure{
        fmt::format("refused a redirect to {}: redirects must go to https", to->text)};
  }
  HttpRequest next = current;
  next.url = to->text;
  // A 303 turns DELETE into GET but leaves HEAD alone; a 302 turns POST into GET, while PUT stays
  // PUT and keeps its body.
  const bool to_get = status == 303 ? current.method != "HEAD"
                                    : (status == 301 || status == 302) && current.method == "POST";
  if (to_get) {
    next.method = "GET";
    next.body.reset();
    drop_headers(next, {"content-type", "content-length", "content-encoding"});
  }
  // Scheme and port count too, so going from http to https on the same host also drops the
  // credentials.
  if (!same_origin(from, *to)) drop_headers(next, {"authorization", "cookie"});
  return next;
}

}  // namespace korvane::net
