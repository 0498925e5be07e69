/*
 * Finds reply headers by linear scan, comparing lengths first so strncasecmp stays inside both
 * strings; no match gives null.
 */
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

}  // namespace korvane::net
