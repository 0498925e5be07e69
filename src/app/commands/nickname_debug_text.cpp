#include "app/commands/nickname_debug_text.h"

#include <fmt/format.h>

#include "base/unicode_text.h"

namespace korvane::app::commands {

std::string nickname_debug_text(const std::optional<std::string>& name) {
  if (!name) return "None";
  std::string out = "Some(\"";
  for (const char32_t c : base::decode_utf8_lossy(*name)) {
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
      case U'\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) {
          out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        } else {
          base::append_utf8(out, c);
        }
    }
  }
  out += "\")";
  return out;
}

}  // namespace korvane::app::commands
