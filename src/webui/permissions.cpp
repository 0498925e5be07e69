#include "webui/permissions.h"

#include <algorithm>
#include <string>

namespace korvane::webui {
namespace {

// "*" stands for any rest of the address.
constexpr std::string_view kOpenerAllows[] = {"mailto:*", "tel:*", "http://*", "https://*"};

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool matches_pattern(std::string_view pattern, std::string_view text) {
  // Iterative glob with backtracking to the last "*".
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool opener_allows(std::string_view url) {
  // URL schemes are case-insensitive: compare them in lower case, the rest as it is.
  std::string normalized(url);
  const std::size_t colon = normalized.find(':');
  if (colon == std::string::npos) return false;
  for (std::size_t i = 0; i < colon; ++i) normalized[i] = ascii_lower(normalized[i]);
  return std::any_of(
      std::begin(kOpenerAllows), std::end(kOpenerAllows),
      [&](std::string_view pattern) { return matches_pattern(pattern, normalized); });
}

}  // namespace korvane::webui
