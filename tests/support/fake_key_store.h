#pragma once
// An in-memory keyring for the token store tests: holds one key, or none, or is
// unreachable.

#include <optional>
#include <string>

#include "platform/user_key_store.h"

namespace korvane::testing {

class FakeKeyStore final : public platform::UserKeyStore {
 public:
  bool reachable = true;
  std::optional<std::string> key;
  int saves = 0;

  platform::UserKeyLookup load_key() override {
    if (!reachable) return {platform::UserKeyLookup::Status::Unavailable, {}, "no keyring here"};
    if (!key) return {platform::UserKeyLookup::Status::Missing, {}, {}};
    return {platform::UserKeyLookup::Status::Found, *key, {}};
  }
  std::optional<std::string> save_key(const std::string& new_key) override {
    if (!reachable) return "no keyring here";
    key = new_key;
    ++saves;
    return std::nullopt;
  }
};

}  // namespace korvane::testing
