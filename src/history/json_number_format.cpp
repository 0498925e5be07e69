/*
 * Appends a double as JSON text with the fewest digits that read back to the same value. Decimal
 * exponents from -5 to 15 give plain notation, others scientific, and infinities and NaN become
 * null.
 */
#include "history/json_number_format.h"

#include <cmath>

namespace korvane::history {

void append_json_double(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // Negative zero compares equal to 0.0, so signbit has to tell them apart.
  if (value == 0.0) {
    out += std::signbit(value) ? "-0.0" : "0.0";
    return;
  }
  // Shortest scientific form from the standard library: "-d.ddde±xx"; its digits and
  // exponent are then laid out again.
  char sci[40];
  auto result = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
  const char* p = sci;
  if (*p == '-') {
    out += '-';
    ++p;
  }
  // Shortest form needs at most 17 significant digits, so the buffer holds them.
  char digits[24];
  int count = 0;
  for (; p < result.ptr && *p != 'e'; ++p) {
    if (*p != '.') digits[count++] = *p;
  }
  // The exponent: "e+16", "e-07".
  int exponent = 0;
  const bool exponent_negative = p + 1 < result.ptr && p[1] == '-';
  for (const char* q = p + 2; q < result.ptr; ++q) exponent = exponent * 10 + (*q - '0');
  if (exponent_negative) exponent = -exponent;

  if (exponent >= -5 && exponent < 16) {
    if (exponent >= 0) {
      const int whole = exponent + 1;
      // For 1500 the digits are "15" and whole is 4, giving "1500.0".
      if (count <= whole) {
        out.append(digits, count);
        out.append(whole - count, '0');
        out += ".0";
      } else {
        out.append(digits, whole);
        out += '.';
        out.append(digits + whole, count - whole);
      }
    } else {
      out += "0.";
      // For 0.00012 the exponent is -4, so three zeros precede "12".
      out.append(-exponent - 1, '0');
      out.append(digits, count);
    }
    return;
  }
  out += digits[0];
  if (count > 1) {
    out += '.';
    out.append(digits + 1, count - 1);
  }
  out += exponent < 0 ? "e-" : "e+";
  // Going through an integer drops padding: "e-07" becomes "e-7".
  out += std::to_string(exponent < 0 ? -exponent : exponent);
}

}  // namespace korvane::history
