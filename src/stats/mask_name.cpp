#include "stats/mask_name.h"

#include <vector>

namespace korvane::stats {
namespace {

// Splits UTF-8 text into characters; a byte that does not start a well-formed sequence
// counts as one character of its own, so nothing is lost.
std::vector<std::string_view> characters(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    auto lead = static_cast<unsigned char>(text[i]);
    std::size_t len = lead < 0x80             ? 1
                      : (lead & 0xE0) == 0xC0 ? 2
                      : (lead & 0xF0) == 0xE0 ? 3
                      : (lead & 0xF8) == 0xF0 ? 4
                                              : 1;
    if (i + len > text.size()) len = 1;
    for (std::size_t k = 1; k < len; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
        len = 1;
        break;
      }
    }
    out.push_back(text.substr(i, len));
    i += len;
  }
  return out;
}

}  // namespace

std::string mask_name(std::string_view name) {
  std::vector<std::string_view> chars = characters(name);
  std::size_t n = chars.size();
  if (n <= 1) return std::string(name);
  std::string out(chars[0]);
  if (n == 2) return out + "*";
  if (n == 3) return out + "*" + std::string(chars[2]);
  out += chars[1];
  out.append(n >= 7 ? 4 : n - 3, '*');
  out += chars[n - 1];
  return out;
}

}  // namespace korvane::stats
