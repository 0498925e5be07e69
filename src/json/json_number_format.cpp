/*
 * Turns a double into JSON text by taking the shortest digits and exponent from std::to_chars and
 * placing the decimal point itself.
 */
#include "json/json_number_format.h"

#include <cmath>
#include <cstring>

namespace korvane::json {

void append_json_double(std::string& out, double value) {
  // JSON has no notation for infinity or NaN.
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // -0.0 also compares equal to 0.0, so only the sign bit tells them apart.
  if (value == 0.0) {
    out += std::signbit(value) ? "-0.0" : "0.0";
    return;
  }
  // Shortest scientific form from the standard library: "-d.ddde±xx"; its digits and
  // exponent are then laid out again.
  char sci[40];
  const auto result = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
  const char* p = sci;
  const bool negative = *p == '-';
  if (negative) ++p;
  char digits[24];
  int count = 0;
  // Collects the digits without the point and stops at 'e': 1234.5 arrives as "1.2345e+03" and
  // leaves "12345" with count 5.
  for (; p < result.ptr && *p != 'e'; ++p) {
    if (*p != '.') digits[count++] = *p;
  }
  int exponent = 0;
  const bool exponent_negative = p + 1 < result.ptr && p[1] == '-';
  // Starts after 'e' and the sign; "03" becomes 3, which drops the padding zero.
  for (const char* q = p + 2; q < result.ptr; ++q) exponent = exponent * 10 + (*q - '0');
  if (exponent_negative) exponent = -exponent;

  // At most 1 sign + 17 digits + 15 zeros (or "0." and 4 zeros) + ".0", or the exponent form.
  char text[48];
  char* w = text;
  if (negative) *w++ = '-';
  if (exponent >= -5 && exponent < 16) {
    if (exponent >= 0) {
      const int whole = exponent + 1;
      // The digits end at or before the point: 1200.0 has "12" and exponent 3, so two zeros fill
      // the four whole places, then ".0".
      if (count <= whole) {
        std::memcpy(w, digits, static_cast<std::size_t>(count));
        w += count;
        std::memset(w, '0', static_cast<std::size_t>(whole - count));
        w += whole - count;
        *w++ = '.';
        *w++ = '0';
      } else {
        std::memcpy(w, digits, static_cast<std::size_t>(whole));
        w += whole;
        *w++ = '.';
        std::memcpy(w, digits + whole, static_cast<std::size_t>(count - whole));
        w += count - whole;
      }
    } else {
      *w++ = '0';
      *w++ = '.';
      // 0.00012 has "12" and exponent -4: three zeros after "0.", then the digits.
      std::memset(w, '0', static_cast<std::size_t>(-exponent - 1));
      w += -exponent - 1;
      std::memcpy(w, digits, static_cast<std::size_t>(count));
      w += count;
    }
  } else {
    *w++ = digits[0];
    if (count > 1) {
      *w++ = '.';
      std::memcpy(w, digits + 1, static_cast<std::size_t>(count - 1));
      w += count - 1;
    }
    *w++ = 'e';
    *w++ = exponent < 0 ? '-' : '+';
    // The sign is already written, so only the magnitude follows: 1e-7 stays "1e-7", not "1e-07".
    w = std::to_chars(w, text + sizeof text, exponent < 0 ? -exponent : exponent).ptr;
  }
  out.append(text, w);
}

}  // namespace korvane::json
