#pragma once
// Error texts the shell gives for window labels, shared by every implementation.

#include <string>
#include <string_view>

#include "shell/shell_result.h"

namespace korvane::shell {

ShellError no_such_window(std::string_view label);
ShellError label_in_use(std::string_view label);
// The rejection of a command that nothing handles: "Command {} not found".
std::string command_not_found(std::string_view name);

}  // namespace korvane::shell
