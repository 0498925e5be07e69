#pragma once
// Error texts the shell gives for window labels, shared by every implementation.

#include <string>
#include <string_view>

#include "shell/shell_result.h"

namespace korvane::shell {

inline ShellError no_such_window(std::string_view label) {
  return ShellError{"no window labelled \"" + std::string(label) + "\""};
}

inline ShellError label_in_use(std::string_view label) {
  return ShellError{"a window labelled \"" + std::string(label) + "\" already exists"};
}

// The rejection of a command that nothing handles.
inline std::string command_not_found(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

}  // namespace korvane::shell
