// The token store on the real keyring: a Secret Service of the tests' own (gnome-keyring on
// a private session bus), never the user's.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include "account/token_store.h"
#include "platform/user_key_store.h"
#include "support/log_capture.h"
#include "support/secret_service_session.h"
#include "support/temp_dir.h"

namespace korvane::account {
namespace {

using logging::Level;
using testing::LogCapture;
using testing::SecretServiceSession;
using testing::TempDir;

class SecretServiceKeyStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (SecretServiceSession::shared(why) == nullptr) GTEST_SKIP() << "no Secret Service: " << why;
  }
};

TEST_F(SecretServiceKeyStoreTest, TokensSurviveANewStoreOnTheSameKeyring) {
  TempDir dir;
  {
    TokenStore store(dir.path(), platform::secret_service_key_store());
    ASSERT_TRUE(store.store_account_token("kv_live_token \n"));
    EXPECT_EQ(store.load_account_token(), "kv_live_token \n");
  }
  // As after a restart: a new store and a new connection to the keyring.
  TokenStore again(dir.path(), platform::secret_service_key_store());
  EXPECT_EQ(again.load_account_token(), "kv_live_token \n");
  const auto key = platform::secret_service_key_store()->load_key();
  ASSERT_EQ(key.status, platform::UserKeyLookup::Status::Found);
  EXPECT_EQ(key.key.size(), 32u);
}

TEST_F(SecretServiceKeyStoreTest, AReplacedKeyMakesTheFileUnreadable) {
  TempDir dir;
  TokenStore store(dir.path(), platform::secret_service_key_store());
  ASSERT_TRUE(store.store_account_token("kv_token"));
  ASSERT_FALSE(platform::secret_service_key_store()->save_key(std::string(32, 'z')));
  LogCapture logs;
  EXPECT_EQ(store.load_account_token(), std::nullopt);
  EXPECT_EQ(logs.count(Level::Warn, store.path().string() +
                                        " could not be decrypted for this user; removing it"),
            1u);
  EXPECT_FALSE(std::filesystem::exists(store.path()));
}

// Runs only in a child test process whose session bus has no Secret Service (GLib joins one
// bus per process for good, so this cannot share a process with the tests above); it is
// registered only there, so ordinary runs do not list it.
class NoKeyringChild : public ::testing::Test {
  void TestBody() override {
    TempDir dir;
    TokenStore store(dir.path(), platform::secret_service_key_store());
    LogCapture logs;
    EXPECT_FALSE(store.store_account_token("kv_token"));
    EXPECT_EQ(logs.count(Level::Error, "Could not encrypt the account token; refusing to store it"),
              1u);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    EXPECT_EQ(platform::secret_service_key_store()->load_key().status,
              platform::UserKeyLookup::Status::Unavailable);
  }
};

[[maybe_unused]] const bool kChildRegistered = [] {
  if (getenv("KV_SECRET_CHILD") == nullptr) return false;
  ::testing::RegisterTest("SecretServiceKeyStoreChild", "NoKeyringMeansNothingIsStored", nullptr,
                          nullptr, __FILE__, __LINE__,
                          []() -> ::testing::Test* { return new NoKeyringChild; });
  return true;
}();

TEST(SecretServiceKeyStore, NoKeyring) {
  TempDir dir;
  std::string why;
  auto bus = testing::PrivateSessionBus::start(dir.path(), why);
  if (!bus) GTEST_SKIP() << why;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  for (const std::string& address :
       {bus->address(), "unix:path=" + (dir.path() / "nothing").string()}) {
    SCOPED_TRACE(address);
    const auto run = testing::run_command(
        // The child runs one named test: a share of a sharded run would leave it out.
        "env -u DISPLAY -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX KV_SECRET_CHILD=1 "
        "DBUS_SESSION_BUS_ADDRESS='" +
        address + "' '" + self +
        "' --gtest_filter=SecretServiceKeyStoreChild.NoKeyringMeansNothingIsStored");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("SKIPPED"), std::string::npos) << run.output;
  }
}

}  // namespace
}  // namespace korvane::account
