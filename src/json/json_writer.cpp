/*
 * Appends strings in JSON form, copying stretches of ordinary bytes in bulk and stopping only at
 * bytes that a compile-time table marks for escaping.
 */
#include "json/json_writer.h"

#include <array>

namespace korvane::json {

namespace {

// True for the bytes that are written escaped.
constexpr auto kNeedsEscape = [] {
  // Bytes from 0x80 up stay false, so UTF-8 sequences pass through unchanged and unchecked.
  std::array<bool, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = true;
  table['"'] = true;
  table['\\'] = true;
  return table;
}();

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  const char* run = text.data();  // start of the bytes not yet copied
  const char* end = text.data() + text.size();
  for (const char* p = run; p < end; ++p) {
    // Plain char may be signed; without the cast such bytes would index before the table.
    const auto byte = static_cast<unsigned char>(*p);
    if (!kNeedsEscape[byte]) continue;
    // For a"b this copies a, the switch adds \", and b waits for the final append after the loop.
    out.append(run, p);
    run = p + 1;
    switch (byte) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default: {
        const char escape[] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xF]};
        out.append(escape, sizeof escape);
      }
    }
  }
  out.append(run, end);
  out += '"';
}

}  // namespace korvane::json
