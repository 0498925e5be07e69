#pragma once
// The rule for a page-given name (a fight id, an icon key) that becomes one component of a
// file path: anything else is refused before a file is touched.

#include <string>
#include <string_view>

namespace korvane::app::commands {

// Not empty, neither "." nor "..", no '/', '\\' or ':', and no control character (a NUL
// would cut the path short at the system call).
bool is_plain_file_name(std::string_view name);

// The rejection of a fight id that fails the rule.
std::string invalid_fight_id_text(std::string_view id);

}  // namespace korvane::app::commands
