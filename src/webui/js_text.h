#pragma once
// Text placed into script source that the shell evaluates in a page.

#include <string>
#include <string_view>

namespace korvane::webui {

// A double-quoted script string literal holding `text` (invalid UTF-8 replaced by U+FFFD);
// safe to splice into any script, whatever the text holds.
std::string js_string_literal(std::string_view text);

}  // namespace korvane::webui
