#pragma once
// The outcome of a shell operation: a value, or the shell's error text.

#include <string>
#include <utility>
#include <variant>

namespace korvane::shell {

struct ShellError {
  std::string message;
};

template <typename T>
class ShellResult {
 public:
  ShellResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit
  ShellResult(ShellError error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  const T& value() const& { return std::get<0>(state_); }
  T& value() & { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const T* operator->() const { return &std::get<0>(state_); }
  const T& operator*() const { return std::get<0>(state_); }

  // Empty when the operation succeeded.
  const std::string& error() const {
    static const std::string kNone;
    return ok() ? kNone : std::get<1>(state_).message;
  }

 private:
  std::variant<T, ShellError> state_;
};

// Success without a value.
template <>
class ShellResult<void> {
 public:
  ShellResult() = default;
  ShellResult(ShellError error) : ok_(false), error_(std::move(error.message)) {}  // NOLINT

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const std::string& error() const { return error_; }

 private:
  bool ok_ = true;
  std::string error_;
};

using ShellStatus = ShellResult<void>;

inline ShellError shell_error(std::string message) {
  return ShellError{std::move(message)};
}

}  // namespace korvane::shell
