/*
 * Keeps a missing name apart from one spelled None, which comes out quoted inside Some(...).
 */
#include "app/commands/nickname_debug_text.h"

#include "base/quoted_text.h"

namespace korvane::app::commands {

std::string nickname_debug_text(const std::optional<std::string>& name) {
  if (!name) return "None";
  return "Some(" + base::quoted_text(*name, base::QuoteStyle::Debug) + ")";
}

}  // namespace korvane::app::commands
