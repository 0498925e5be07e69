/*
 * Keeps the account token in one file, encrypted with the help of the user's keyring and an
 * entropy string. Storing seals the token first and then replaces the file through a private
 * temporary; loading reads, opens and checks it, and removes a file that can never yield a token.
 * One mutex covers load, store and delete, so within one store object they cannot interleave.
 */
#include "account/token_store.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <unistd.h>

#include <cerrno>
#include <variant>

#include "account/user_data_protection.h"
#include "base/atomic_file.h"
#include "base/build_settings.h"
#include "base/file_io.h"
#include "base/unicode_text.h"
#include "logging/logger.h"
#include "logging/outside_file.h"

namespace korvane::account {
namespace {

spdlog::logger& secret_log() {
  static auto& log = logging::logger_for(kSecretTarget);
  return log;
}

// A temporary only this user can read, flushed to the disk, then renamed over the target.
std::optional<std::string> write_private_file(const std::filesystem::path& target,
                                              std::string_view bytes) {
  const std::filesystem::path temp = base::temporary_path_for(target);
  // O_EXCL refuses a temporary that already exists, and mode 0600 applies from creation, so other
  // users never get a moment in which to open it.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return base::os_error_text(errno);
  std::size_t written = 0;
  // write may take only part of the bytes, so the loop goes on from what was written; an
  // interrupted call is simply repeated.
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved at once, because close and unlink may overwrite errno.
      const int error = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      return base::os_error_text(error);
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return base::os_error_text(error);
  }
  // Renaming comes last, after the data is flushed, so a failure up to here leaves the previous
  // token file untouched.
  return base::replace_with_temporary(temp, target);
}

// Overwrites the characters before clearing, since clear alone leaves them in memory.
// OPENSSL_cleanse is used because a plain memset on a dying buffer may be optimised away.
void wipe(std::string& text) {
  if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
  text.clear();
}

// Stands in for a keyring when none was given: every operation then ends as it does with
// an unreachable one.
class NoKeyring final : public platform::UserKeyStore {
 public:
  // Unavailable, rather than a missing key, makes loading keep the token file.
  platform::UserKeyLookup load_key() override {
    return {platform::UserKeyLookup::Status::Unavailable, {}, std::string(kNoKeyringText)};
  }
  std::optional<std::string> save_key(const std::string&) override {
    return std::string(kNoKeyringText);
  }

 private:
  static constexpr std::string_view kNoKeyringText = "no keyring is set up";
};

}  // namespace

TokenStore::TokenStore(std::filesystem::path data_dir, std::shared_ptr<platform::UserKeyStore> keys)
    : TokenStore(std::move(data_dir), std::move(keys), std::string(base::kTokenEntropy)) {}

// A null key store is replaced by NoKeyring, so `keys_` can be dereferenced everywhere without a
// test.
TokenStore::TokenStore(std::filesystem::path data_dir, std::shared_ptr<platform::UserKeyStore> keys,
                       std::string entropy)
    : path_(std::move(data_dir) / kTokenFileName),
      keys_(keys ? std::move(keys) : std::make_shared<NoKeyring>()),
      entropy_(std::move(entropy)) {}

std::optional<std::string> TokenStore::load_account_token() {
  std::lock_guard lock(mutex_);
  auto content = logging::read_outside_file(secret_log(), path_, kMaxTokenFileBytes);
  auto* sealed = std::get_if<std::string>(&content);
  if (sealed == nullptr) return std::nullopt;
  Unprotected opened = unprotect_user_data(*keys_, *sealed, entropy_);
  if (opened.status == Unprotected::Status::NoKeyring) {
    // Not this file's fault: it may open once the keyring is back, so it stays.
    secret_log().warn("{} cannot be read now: the keyring cannot be reached ({})", path_.string(),
                      opened.error);
    return std::nullopt;
  }
  // Decrypting is not enough: an empty or non-UTF-8 result is no usable token and is treated like
  // a file that failed to open.
  if (opened.status == Unprotected::Status::Opened && !opened.plain.empty() &&
      base::is_valid_utf8(opened.plain)) {
    return std::move(opened.plain);
  }
  // The text may have been decrypted and then rejected, so it is wiped before being dropped.
  wipe(opened.plain);
  secret_log().warn("{} could not be decrypted for this user; removing it", path_.string());
  (void)base::remove_file(path_);
  return std::nullopt;
}

bool TokenStore::store_account_token(std::string_view token) {
  std::lock_guard lock(mutex_);
  // Sealing comes before any file work, so without a working keyring nothing is written and an
  // earlier token stays in place.
  auto sealed = protect_user_data(*keys_, token, entropy_);
  if (!sealed) {
    secret_log().error("Could not encrypt the account token; refusing to store it");
    return false;
  }
  if (auto failed = write_private_file(path_, *sealed)) {
    secret_log().error("Could not write the account token: {}", *failed);
    return false;
  }
  return true;
}

void TokenStore::delete_account_token() {
  std::lock_guard lock(mutex_);
  std::error_code error;
  const auto status = std::filesystem::symlink_status(path_, error);
  // Having no file is the normal signed-out state and ends without a warning.
  if (error || status.type() == std::filesystem::file_type::not_found) return;
  if (auto failed = base::remove_file(path_)) {
    secret_log().warn("Could not remove {}: {}", path_.string(), *failed);
  }
}

}  // namespace korvane::account
