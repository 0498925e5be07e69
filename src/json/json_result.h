#pragma once
// The outcome of reading a record: the value, or the reader's error text.

#include <string>

#include "base/result.h"

namespace korvane::json {

struct JsonError {
  std::string message;
};

template <typename T>
using JsonResult = base::Result<T, JsonError>;

}  // namespace korvane::json
