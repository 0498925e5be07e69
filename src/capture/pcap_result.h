#pragma once
// A value or the error text that explains why there is none.

#include <string>
#include <utility>

#include "base/result.h"

namespace korvane::capture {

struct PcapError {
  std::string message;
};

template <typename T>
class PcapResult : public base::Result<T, PcapError> {
 public:
  using base::Result<T, PcapError>::Result;
  static PcapResult failure(std::string error) { return PcapResult(PcapError{std::move(error)}); }
};

}  // namespace korvane::capture
