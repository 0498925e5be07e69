#pragma once
// An optional name as the identity log lines show it: None, or Some("name") with '"' and
// '\\' escaped and control characters as escape sequences.

#include <optional>
#include <string>

namespace korvane::app::commands {

std::string nickname_debug_text(const std::optional<std::string>& name);

}  // namespace korvane::app::commands
