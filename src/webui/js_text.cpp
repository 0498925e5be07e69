#include "webui/js_text.h"

#include <fmt/format.h>

#include "base/unicode_text.h"

namespace korvane::webui {

std::string js_string_literal(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (char32_t c : base::decode_utf8_lossy(text)) {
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
        // Control characters, the two line separators that end a line in older script
        // grammars, and "<" (so "</script>" never appears) go as escapes.
        if (c < 0x20 || c == 0x7F || c == 0x2028 || c == 0x2029 || c == U'<') {
          out += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
        } else {
          base::append_utf8(out, c);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace korvane::webui
