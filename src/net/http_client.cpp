#include "net/http_client.h"

#include <strings.h>

namespace korvane::net {

const std::string* HttpResponse::header(std::string_view name) const {
  for (const HttpHeader& h : headers) {
    if (h.name.size() == name.size() && strncasecmp(h.name.data(), name.data(), name.size()) == 0) {
      return &h.value;
    }
  }
  return nullptr;
}

const std::string& HttpResult::failure() const {
  static const std::string kNone;
  const auto* f = std::get_if<HttpFailure>(&state_);
  return f ? f->message : kNone;
}

}  // namespace korvane::net
