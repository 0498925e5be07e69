#pragma once
// What to send after a redirect reply, decided apart from the transport so the rules can be
// read (and tested) in one place:
// - 303, and 301/302 after a POST, continue as GET without a body; 307/308 repeat the request;
// - the target must be https (or, for a client that allows it, plain http);
// - credentials ("authorization", "cookie") never travel to another origin.

#include <cstdint>
#include <string_view>
#include <variant>

#include "net/http_client.h"
#include "net/http_client_settings.h"
#include "net/http_url.h"

namespace korvane::net {

bool is_redirect_status(std::uint16_t status);

// `from` is the URL that answered with `status`; `target` the absolute Location.
std::variant<HttpRequest, HttpFailure> plan_redirect(const HttpRequest& current,
                                                     const HttpUrl& from, std::uint16_t status,
                                                     std::string_view target, PlainHttp plain);

// Whether a request may go to this URL at all; the failure says why not.
std::optional<HttpFailure> check_request_url(const std::optional<HttpUrl>& url,
                                             std::string_view text, PlainHttp plain);

}  // namespace korvane::net
