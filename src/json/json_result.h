#pragma once
// The outcome of reading a record: the value, or the reader's error text.

#include <string>
#include <utility>
#include <variant>

namespace korvane::json {

struct JsonError {
  std::string message;
};

template <typename T>
class JsonResult {
 public:
  JsonResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  JsonResult(JsonError error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  const T& value() const& { return std::get<0>(state_); }
  T& value() & { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const T* operator->() const { return &std::get<0>(state_); }
  const T& operator*() const { return std::get<0>(state_); }

  // Empty when the read succeeded.
  const std::string& error() const {
    static const std::string kNone;
    return ok() ? kNone : std::get<1>(state_).message;
  }

 private:
  std::variant<T, JsonError> state_;
};

}  // namespace korvane::json
