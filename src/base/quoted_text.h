#pragma once
// A text between double quotes with escapes, as a debug log line shows it or as a script
// string literal: '"', '\\', \n, \r and \t escaped in both, invalid UTF-8 as U+FFFD.

#include <string>
#include <string_view>

namespace korvane::base {

enum class QuoteStyle {
  // \0 for NUL and \u{hex} for the other C0 controls, DEL and the C1 controls.
  Debug,
  // \uXXXX for the controls, DEL, the two line separators that end a line in older script
  // grammars, and "<" (so "</script>" never appears): safe to splice into any script.
  Script,
};

std::string quoted_text(std::string_view text, QuoteStyle style);

}  // namespace korvane::base
