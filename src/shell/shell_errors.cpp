/*
 * Builds the shell's error texts: window failures as a ShellError, an unknown command as a plain
 * string, the type CommandReply::reject takes.
 */
#include "shell/shell_errors.h"

namespace korvane::shell {

ShellError no_such_window(std::string_view label) {
  return ShellError{"no window labelled \"" + std::string(label) + "\""};
}

ShellError label_in_use(std::string_view label) {
  return ShellError{"a window labelled \"" + std::string(label) + "\" already exists"};
}

std::string command_not_found(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

}  // namespace korvane::shell
