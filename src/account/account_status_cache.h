#pragma once
// The last answer of the account service about the sign-in, for `account_status_cached`:
// not asked yet (from start-up until the first check), asked without an account, or asked
// with its summary. The lock is held only to read or replace the value.

#include <mutex>
#include <optional>
#include <variant>

#include "account/account_records.h"

namespace korvane::account {

struct AccountNotAsked {
  bool operator==(const AccountNotAsked&) const = default;
};
struct AccountAsked {
  std::optional<AccountSummary> summary;  // none: no account
  bool operator==(const AccountAsked&) const = default;
};
using AccountStatus = std::variant<AccountNotAsked, AccountAsked>;

class AccountStatusCache {
 public:
  AccountStatus get() const {
    std::lock_guard lock(mutex_);
    return status_;
  }
  void set_asked(std::optional<AccountSummary> summary) {
    AccountStatus next = AccountAsked{std::move(summary)};
    std::lock_guard lock(mutex_);
    status_.swap(next);
  }
  // The summary when one was given; none for both other states (the pages see null).
  std::optional<AccountSummary> summary() const {
    std::lock_guard lock(mutex_);
    const auto* asked = std::get_if<AccountAsked>(&status_);
    return asked ? asked->summary : std::nullopt;
  }

 private:
  mutable std::mutex mutex_;
  AccountStatus status_ = AccountNotAsked{};
};

}  // namespace korvane::account
