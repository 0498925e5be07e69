#pragma once
// The outcome of an operation that may fail: its value, or an error whose text says why there
// is none. Each part of the program names its own error type (a struct with a `message`), so
// results of different parts do not mix.
//
//   base::Result<Settings, SettingsError> read();  ...  if (!r) log(r.error());

#include <string>
#include <utility>
#include <variant>

namespace korvane::base {

template <typename T, typename Error>
class Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}      // NOLINT: implicit
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT: implicit

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  const T& value() const& { return std::get<0>(state_); }
  T& value() & { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const T* operator->() const { return &std::get<0>(state_); }
  T* operator->() { return &std::get<0>(state_); }
  const T& operator*() const { return std::get<0>(state_); }

  // Empty when the operation succeeded.
  const std::string& error() const {
    static const std::string kNone;
    return ok() ? kNone : std::get<1>(state_).message;
  }

 private:
  std::variant<T, Error> state_;
};

// Success without a value.
template <typename Error>
class Result<void, Error> {
 public:
  Result() = default;
  Result(Error error) : ok_(false), error_(std::move(error.message)) {}  // NOLINT: implicit

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const std::string& error() const { return error_; }

 private:
  bool ok_ = true;
  std::string error_;
};

}  // namespace korvane::base
