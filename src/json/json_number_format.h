#pragma once
// Number texts of the record JSON: plain decimal integers and the shortest round-trip
// form of doubles (positional from 1e-5 to below 1e16, else d.ddde±x; whole values keep ".0").

#include <charconv>
#include <concepts>
#include <string>

namespace korvane::json {

// Appends the double's text; not-finite values append "null".
void append_json_double(std::string& out, double value);

template <std::integral Integer>
void append_json_integer(std::string& out, Integer value) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;  // 24 bytes hold every 64-bit value
  out.append(buffer, end);
}

}  // namespace korvane::json
