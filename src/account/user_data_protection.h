#pragma once
// Sealing small secrets for the current user: AES-256-GCM under the user's key from the
// keyring, with a fixed text of the caller as associated data (data sealed under another
// text does not open). Sealed form: version byte 1, 12-byte nonce, ciphertext, 16-byte tag.
// Neither call logs; a failure gives nothing.

#include <optional>
#include <string>
#include <string_view>

#include "platform/user_key_store.h"

namespace korvane::account {

// Creates the user's key on first use. None when the keyring cannot be reached.
std::optional<std::string> protect_user_data(platform::UserKeyStore& keys, std::string_view plain,
                                             std::string_view associated);

struct Unprotected {
  enum class Status {
    Opened,      // `plain` holds the bytes
    Unreadable,  // another key (or none in the keyring), another associated text, damage
    NoKeyring,   // the keyring cannot be asked now; the sealed bytes may open later
  };
  Status status = Status::Unreadable;
  std::string plain;
  std::string error;  // NoKeyring: why
};
Unprotected unprotect_user_data(platform::UserKeyStore& keys, std::string_view sealed,
                                std::string_view associated);

// The same with a key in hand (32 bytes); the nonce is fresh for every seal.
std::optional<std::string> seal_with_key(std::string_view key, std::string_view plain,
                                         std::string_view associated);
std::optional<std::string> open_with_key(std::string_view key, std::string_view sealed,
                                         std::string_view associated);

}  // namespace korvane::account
