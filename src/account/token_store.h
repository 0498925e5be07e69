#pragma once
// The account token, kept in "credentials.dat" in the data folder, sealed for this user
// (user_data_protection.h): the file never holds the token in clear, is readable by the
// user alone (0600) and is replaced whole (temporary, flush, rename). The token is read from
// the file for every use and never kept in memory between calls, nor written to a log.
//
// One object per data folder (the application state holds it); its lock covers each whole
// operation, so a load never sees a half-written file.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/user_key_store.h"

namespace korvane::account {

inline constexpr std::string_view kSecretTarget = "korvane_dps_meter_lib::account::secret";
inline constexpr std::string_view kTokenFileName = "credentials.dat";
// A token file above this is refused: a sealed token is a few hundred bytes.
inline constexpr std::size_t kMaxTokenFileBytes = std::size_t{64} << 10;

class TokenStore {
 public:
  // Without a key store every operation behaves as with an unreachable keyring.
  TokenStore(std::filesystem::path data_dir, std::shared_ptr<platform::UserKeyStore> keys);
  // With the associated text of the build setting unless given.
  TokenStore(std::filesystem::path data_dir, std::shared_ptr<platform::UserKeyStore> keys,
             std::string entropy);
  TokenStore(const TokenStore&) = delete;
  TokenStore& operator=(const TokenStore&) = delete;

  // None when there is no file. A file that does not open for this user, or holds empty or
  // non-UTF-8 text, is logged at WARN and removed. Without a keyring the file is kept.
  std::optional<std::string> load_account_token();
  // False after a logged failure; an earlier token then stays stored.
  bool store_account_token(std::string_view token);
  // Failures are logged, never reported.
  void delete_account_token();

  const std::filesystem::path& path() const { return path_; }

 private:
  const std::filesystem::path path_;
  const std::shared_ptr<platform::UserKeyStore> keys_;
  const std::string entropy_;
  std::mutex mutex_;  // held for each whole operation: file and keyring
};

}  // namespace korvane::account
