#pragma once
// The secret key under which this user's data is sealed, kept outside our files by the
// desktop keyring, so that a copied data folder is useless without the user's session.

#include <memory>
#include <optional>
#include <string>

namespace korvane::platform {

struct UserKeyLookup {
  enum class Status { Found, Missing, Unavailable };
  Status status = Status::Missing;
  std::string key;    // Found: the key's bytes
  std::string error;  // Unavailable: why the keyring could not be asked
};

class UserKeyStore {
 public:
  virtual ~UserKeyStore() = default;
  virtual UserKeyLookup load_key() = 0;
  // Replaces the stored key; the error text when the keyring cannot be reached or refuses.
  virtual std::optional<std::string> save_key(const std::string& key) = 0;
};

// The user's keyring through the Secret Service on the session bus (libsecret).
std::shared_ptr<UserKeyStore> secret_service_key_store();

}  // namespace korvane::platform
