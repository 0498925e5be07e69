/*
 * Tests the token store on a fake key store whose key and reachability the tests can change. A
 * token is sealed with the key and written to one file; loading opens that file again. The tests
 * keep two kinds of failure apart: a file that cannot be opened with the key at hand is reported
 * and removed, while a file that cannot be judged now, because the keyring is away, is kept. Exact
 * log lines are part of what is checked, since they are how the store reports these cases.
 */
#include "account/token_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <thread>

#include "account/user_data_protection.h"
#include "support/fake_key_store.h"
#include "support/hostile_files.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace korvane::account {
namespace {

using logging::Level;
using testing::FakeKeyStore;
using testing::LogCapture;
using testing::TempDir;

class TokenStoreTest : public ::testing::Test {
 protected:
  // The full text of the warning, built from the store's own path, so counting it also checks that
  // the right file is named.
  std::string decrypt_warning() const {
    return store.path().string() + " could not be decrypted for this user; removing it";
  }
  bool file_exists() const { return std::filesystem::exists(store.path()); }

  TempDir dir;
  // Shared with the store, so a test can change the key or cut off the keyring behind its back.
  std::shared_ptr<FakeKeyStore> keys = std::make_shared<FakeKeyStore>();
  TokenStore store{dir.path(), keys, "bluefin.keyring.q8"};
  // Built after the store, so it holds only what is logged once the store exists.
  LogCapture logs;
};

TEST_F(TokenStoreTest, TokensComeBackByteForByte) {
  // Outer spaces, line ends and non-ASCII text must not be trimmed or changed. Each pass also
  // replaces the token of the pass before.
  for (const std::string token : {"kv_abc123", "  padded token \r\n", "tök€n\twith\nbreaks"}) {
    ASSERT_TRUE(store.store_account_token(token));
    EXPECT_EQ(store.load_account_token(), token);
  }
  EXPECT_EQ(keys->saves, 1);  // one key, made on first use
  EXPECT_TRUE(logs.lines().empty());
}

TEST_F(TokenStoreTest, TheFileHoldsOnlySealedBytesForTheUserAlone) {
  const std::string token = "kv_secret_token_value";
  ASSERT_TRUE(store.store_account_token(token));
  const std::string bytes = testing::read_file(store.path());
  EXPECT_EQ(bytes.find(token), std::string::npos);
  // Sealing adds a fixed 29 bytes: this token of 21 characters makes a file of 50.
  EXPECT_EQ(bytes.size(), 1 + 12 + token.size() + 16);
  struct stat info {};
  ASSERT_EQ(::stat(store.path().c_str(), &info), 0);
  // The mask drops the file type bits; what is left must let the owner read and write and nobody
  // else do anything.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Replaced through a temporary: nothing else is left in the folder.
  ASSERT_TRUE(store.store_account_token("second"));
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
    ++entries;
  EXPECT_EQ(entries, 1u);
  EXPECT_EQ(store.load_account_token(), "second");
}

// A token file that is not a regular file or is far too large is refused without being read,
// named at WARN, and left alone.
TEST_F(TokenStoreTest, RefusedFilesGiveNoTokenAndStay) {
  ASSERT_TRUE(store.store_account_token("kv_tok"));
  testing::expect_refusals({
      .relative = std::string(kTokenFileName),
      .cap = kMaxTokenFileBytes,
      .good_bytes = testing::read_file(store.path()),
      .target = kSecretTarget,
      .read =
          [&](const std::filesystem::path& folder) {
            // A store on the folder under test, with the same keys and associated text, or even
            // the good file would not open.
            TokenStore other{folder, keys, "bluefin.keyring.q8"};
            const std::optional<std::string> token = other.load_account_token();
            // Looks at the entry itself and does not follow a link, so a link whose target is gone
            // still counts as kept.
            const bool kept = std::filesystem::symlink_status(other.path()).type() !=
                              std::filesystem::file_type::not_found;
            return token.value_or("none") + (kept ? ", kept" : ", removed");
          },
      .good = "kv_tok, kept",
      .refused = [](testing::FileKind) { return std::string("none, kept"); },
  });
}

TEST_F(TokenStoreTest, UnreadableFilesAreReportedAndRemoved) {
  struct Case {
    std::string name;
    std::function<void()> spoil;
  };
  // Each case spoils a file that was good a moment before. The last two seal correctly and fail
  // only on their content: an empty token can be stored but does not load, nor does text that is
  // not UTF-8. The shortened file keeps 20 bytes, fewer than the 29 that sealing adds to any
  // token.
  const std::vector<Case> cases = {
      {"another key", [&] { keys->key = std::string(32, 'k'); }},
      {"no key in the keyring", [&] { keys->key.reset(); }},
      {"a tampered byte",
       [&] {
         std::string bytes = testing::read_file(store.path());
         // Flips one bit in the middle: "kv_abc" makes a file of 35 bytes, so byte 17 changes.
         bytes[bytes.size() / 2] ^= 0x01;
         testing::write_file(store.path(), bytes);
       }},
      {"sealed under another associated text",
       [&] {
         // The key is right and only the associated text differs, which shows that the text is
         // part of the check.
         testing::write_file(store.path(), *seal_with_key(*keys->key, "kv_abc", "other.entropy"));
       }},
      {"a shortened file",
       [&] { testing::write_file(store.path(), testing::read_file(store.path()).substr(0, 20)); }},
      {"an empty token", [&] { ASSERT_TRUE(store.store_account_token("")); }},
      {"text that is not UTF-8",
       [&] {
         testing::write_file(store.path(),
                             *seal_with_key(*keys->key, "\xff\xfe", "bluefin.keyring.q8"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the key an earlier case may have replaced; the store below then makes a new one.
    keys->key.reset();
    ASSERT_TRUE(store.store_account_token("kv_abc"));
    c.spoil();
    // Cleared after the spoiling, so the count covers the load alone.
    logs.clear();
    EXPECT_EQ(store.load_account_token(), std::nullopt);
    EXPECT_EQ(logs.count(Level::Warn, decrypt_warning()), 1u);
    EXPECT_FALSE(file_exists());
    // A second load finds nothing and says nothing.
    logs.clear();
    EXPECT_EQ(store.load_account_token(), std::nullopt);
    EXPECT_TRUE(logs.lines().empty());
  }
}

TEST_F(TokenStoreTest, WithoutAKeyringNothingIsStoredAndNothingIsLost) {
  ASSERT_TRUE(store.store_account_token("earlier"));
  const std::string earlier_bytes = testing::read_file(store.path());
  // Unlike a missing key, an unreachable keyring says nothing about the file, so the store must
  // not remove it.
  keys->reachable = false;
  EXPECT_FALSE(store.store_account_token("later"));
  EXPECT_EQ(logs.count(Level::Error, "Could not encrypt the account token; refusing to store it"),
            1u);
  // Sealing comes before the file is touched, so a refused store leaves the earlier bytes as they
  // were.
  EXPECT_EQ(testing::read_file(store.path()), earlier_bytes);
  // Loading while the keyring is away keeps the file for when it is back.
  EXPECT_EQ(store.load_account_token(), std::nullopt);
  EXPECT_TRUE(file_exists());
  keys->reachable = true;
  EXPECT_EQ(store.load_account_token(), "earlier");

  TempDir empty;
  auto unreachable = std::make_shared<FakeKeyStore>();
  unreachable->reachable = false;
  TokenStore fresh(empty.path(), unreachable, "bluefin.keyring.q8");
  EXPECT_FALSE(fresh.store_account_token("t"));
  EXPECT_TRUE(std::filesystem::is_empty(empty.path()));
}

// A store made without a key store (a state that never set one up) ends every operation as
// an unreachable keyring does: nothing stored, nothing read, nothing lost, no crash.
TEST_F(TokenStoreTest, WithoutAKeyStoreEveryOperationEndsAsWithoutAKeyring) {
  ASSERT_TRUE(store.store_account_token("sealed earlier"));
  const std::string sealed = testing::read_file(store.path());
  // Works on the same folder as the fixture's store, so it meets a file that was sealed with a
  // real key.
  TokenStore keyless(dir.path(), nullptr, "bluefin.keyring.q8");
  const std::string unreadable_now =
      store.path().string() +
      " cannot be read now: the keyring cannot be reached (no keyring is set up)";

  struct Case {
    std::string name;
    std::function<void()> run;
    std::vector<testing::CapturedLine> lines;
    bool file_left;  // the earlier sealed file is still there, unchanged
  };
  // The order matters: the first two cases need the sealed file, the third deletes it, and the
  // last two run in the folder that leaves empty.
  const std::vector<Case> cases = {
      {"load keeps the file for a keyring that may come back",
       [&] { EXPECT_EQ(keyless.load_account_token(), std::nullopt); },
       {{Level::Warn, std::string(kSecretTarget), unreadable_now}},
       true},
      {"store refuses and keeps the earlier token",
       [&] { EXPECT_FALSE(keyless.store_account_token("later")); },
       {{Level::Error, std::string(kSecretTarget),
         "Could not encrypt the account token; refusing to store it"}},
       true},
      {"delete needs no keyring", [&] { keyless.delete_account_token(); }, {}, false},
      {"load without a file says nothing",
       [&] { EXPECT_EQ(keyless.load_account_token(), std::nullopt); },
       {},
       false},
      {"store into an empty folder leaves it empty",
       [&] { EXPECT_FALSE(keyless.store_account_token("t")); },
       {{Level::Error, std::string(kSecretTarget),
         "Could not encrypt the account token; refusing to store it"}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    logs.clear();
    c.run();
    // Compares the whole list of lines, so an extra line fails as well as a missing one.
    EXPECT_EQ(logs.lines_of(std::string(kSecretTarget)), c.lines);
    if (c.file_left) {
      EXPECT_EQ(testing::read_file(store.path()), sealed);
    } else {
      EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    }
  }
  // The file the keyless store kept still opens with the keyring.
  testing::write_file(store.path(), sealed);
  EXPECT_EQ(store.load_account_token(), "sealed earlier");
}

TEST_F(TokenStoreTest, DeleteIsSilentWithoutAFileAndWarnsWhenItCannotRemove) {
  store.delete_account_token();
  EXPECT_TRUE(logs.lines().empty());
  ASSERT_TRUE(store.store_account_token("t"));
  store.delete_account_token();
  EXPECT_FALSE(file_exists());
  EXPECT_EQ(store.load_account_token(), std::nullopt);
  EXPECT_TRUE(logs.lines().empty());

  // Puts a folder with something in it where the token file belongs. It cannot be removed like a
  // file, which forces the failure.
  std::filesystem::create_directories(store.path() / "inside");
  store.delete_account_token();
  const auto lines = logs.lines_of(std::string(kSecretTarget));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, Level::Warn);
  // Only the start is compared, as the rest is the system's own reason.
  EXPECT_TRUE(lines[0].text.starts_with("Could not remove " + store.path().string() + ": "))
      << lines[0].text;
}

TEST_F(TokenStoreTest, AWriteFailureIsLoggedAndKeepsTheEarlierToken) {
  ASSERT_TRUE(store.store_account_token("earlier"));
  TempDir other;
  // The keyring works here, so sealing succeeds and only the write fails: the store does not
  // create a missing folder.
  TokenStore blocked(other.path() / "no-such-folder", keys, "bluefin.keyring.q8");
  EXPECT_FALSE(blocked.store_account_token("t"));
  const auto lines = logs.lines_of(std::string(kSecretTarget));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].text.starts_with("Could not write the account token: ")) << lines[0].text;
  EXPECT_EQ(store.load_account_token(), "earlier");
}

TEST_F(TokenStoreTest, ConcurrentStoresAndLoadsNeverSeeAHalfWrittenFile) {
  // Stored before the threads start, so the first load already has a token to find.
  ASSERT_TRUE(store.store_account_token("token-0"));
  std::atomic<bool> lost{false};
  std::thread writer([&] {
    for (int i = 1; i < 60; ++i) store.store_account_token("token-" + std::to_string(i));
  });
  // Both threads use the same store object. A load that met a partly written file would fail to
  // open it, remove it and log the warning, so the flag and the warning count would both show it.
  std::thread reader([&] {
    for (int i = 0; i < 60; ++i) {
      if (!store.load_account_token()) lost = true;
    }
  });
  writer.join();
  reader.join();
  EXPECT_FALSE(lost.load());
  EXPECT_EQ(logs.count(Level::Warn, decrypt_warning()), 0u);
}

}  // namespace
}  // namespace korvane::account
