/*
 * Builds a double-quoted, escaped copy of a text from its decoded code points. quoted_text writes
 * the escapes both styles share and hands the rest to append_style_escape, whose false answer
 * means the character goes out as plain UTF-8.
 */
#include "base/quoted_text.h"

#include <fmt/format.h>

#include <cstdint>

#include "base/unicode_text.h"

namespace korvane::base {
namespace {

// Appends the style's escape of `c` when it has one.
bool append_style_escape(std::string& out, char32_t c, QuoteStyle style) {
  const auto code = static_cast<std::uint32_t>(c);
  switch (style) {
    case QuoteStyle::Debug:
      if (c == U'\0') {
        out += "\\0";
      } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
        out += fmt::format("\\u{{{:x}}}", code);
      } else {
        return false;
      }
      return true;
    case QuoteStyle::Script:
      if (c < 0x20 || c == 0x7F || c == 0x2028 || c == 0x2029 || c == U'<') {
        out += fmt::format("\\u{:04x}", code);
        return true;
      }
      return false;
  }
  return false;
}

}  // namespace

std::string quoted_text(std::string_view text, QuoteStyle style) {
  std::string out;
  // Room for the quotes; escapes may grow the string further.
  out.reserve(text.size() + 2);
  out += '"';
  for (const char32_t c : decode_utf8_lossy(text)) {
    switch (c) {
      case U'"':
        out += "\\\"";
        break;
      case U'\\':
        out += "\\\\";
        break;
      case U'\n':
        out += "\\n";
        break;
      case U'\r':
        out += "\\r";
        break;
      case U'\t':
        out += "\\t";
        break;
      default:
        if (!append_style_escape(out, c, style)) append_utf8(out, c);
    }
  }
  out += '"';
  return out;
}

}  // namespace korvane::base
