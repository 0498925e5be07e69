/*
 * Each set() records the variable's current value before changing it, and the destructor replays
 * the records newest first, so a variable set twice ends up with its original value.
 */
#pragma once
// Sets (or unsets) environment variables for one scope and puts the old values back.

#include <stdlib.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvane::testing {

class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(const std::string& name, std::optional<std::string> value) {
    set(name, std::move(value));
  }
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) apply(it->first, it->second);
  }
  // A copy would restore the same variables a second time, at the end of its own scope.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  // None unsets the variable.
  void set(const std::string& name, std::optional<std::string> value) {
    const char* old = getenv(name.c_str());
    // The value is copied before apply runs, since setenv may invalidate the pointer from getenv.
    // None records a variable that was unset, as distinct from one set to an empty string.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    apply(name, value);
  }

 private:
  static void apply(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace korvane::testing
