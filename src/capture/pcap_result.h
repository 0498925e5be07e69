#pragma once
// A value or the error text that explains why there is none.

#include <optional>
#include <string>
#include <utility>

namespace korvane::capture {

template <typename T>
class PcapResult {
 public:
  PcapResult(T value) : value_(std::move(value)) {}  // NOLINT: implicit on purpose
  static PcapResult failure(std::string error) { return PcapResult(std::move(error), 0); }

  bool ok() const { return value_.has_value(); }
  T& value() { return *value_; }
  const T& value() const { return *value_; }
  const std::string& error() const { return error_; }

 private:
  PcapResult(std::string error, int) : error_(std::move(error)) {}
  std::optional<T> value_;
  std::string error_;
};

}  // namespace korvane::capture
