#pragma once
// Why a fight upload failed, and whether the same upload may succeed later.

#include <string>

namespace korvane::account {

struct UploadFailure {
  std::string message;  // shown to the user unchanged
  bool retryable = false;
  bool operator==(const UploadFailure&) const = default;
};

}  // namespace korvane::account
