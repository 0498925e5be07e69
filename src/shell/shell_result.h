#pragma once
// The outcome of a shell operation: a value, or the shell's error text.

#include <string>
#include <utility>

#include "base/result.h"

namespace korvane::shell {

struct ShellError {
  std::string message;
};

template <typename T>
using ShellResult = base::Result<T, ShellError>;

using ShellStatus = ShellResult<void>;

inline ShellError shell_error(std::string message) {
  return ShellError{std::move(message)};
}

}  // namespace korvane::shell
