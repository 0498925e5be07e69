/*
 * Checks how account_status turns the stored token and the service's answer into a JSON reply, a
 * cache state and a decision to keep or drop the token. Requests go through the real HTTP client
 * to a loopback server, whose address reaches the code through the KORVANE_API variable. Each
 * check then compares the reply, the token file, the captured log lines and the cache, because a
 * single answer affects all four.
 */
#include "account/account_status.h"

#include <gtest/gtest.h>

#include "account/service_address.h"
#include "account/web_commands.h"
#include "net/curl_http_client.h"
#include "support/fake_key_store.h"
#include "support/log_capture.h"
#include "support/loopback_http_server.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace korvane::account {
namespace {

using logging::Level;
using testing::LogCapture;
using testing::LoopbackHttpServer;
using testing::ScriptedReply;

class AccountStatusTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.ok()); }

  LoopbackHttpServer server;
  // Members are built in the order they are declared, so the server must stand above this line,
  // which reads its address, and dir above tokens, which keeps its file there.
  testing::ScopedEnv env{"KORVANE_API", server.base_url()};
  testing::TempDir dir;
  TokenStore tokens{dir.path(), std::make_shared<testing::FakeKeyStore>(), "bluefin.keyring.q8"};
  std::shared_ptr<net::HttpClient> http = net::make_http_client(net::service_client_settings());
  AccountStatusCache cache;
};

TEST_F(AccountStatusTest, NoTokenMeansNoRequestAndACheckedCache) {
  // Not asked yet and asked without a result are two separate states. A check without a token
  // moves the cache from the first to the second even though nothing was sent.
  EXPECT_EQ(cache.get(), AccountStatus(AccountNotAsked{}));
  const CommandReply reply = account_status(tokens, *http, cache);
  EXPECT_TRUE(reply.ok());
  EXPECT_EQ(reply.json, "null");
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(cache.get(), AccountStatus(AccountAsked{std::nullopt}));
}

TEST_F(AccountStatusTest, EachAnswerOfTheService) {
  struct Case {
    std::string name;
    ScriptedReply reply;
    std::string json;
    bool token_kept;
    std::size_t info_lines;
  };
  // Only the 401 row loses the token and logs a line. The other failures answer null too but keep
  // it, so a passing fault does not sign anyone out. The 401 and 500 bodies would parse as
  // summaries, which shows that the status decides before the body does. The further member id
  // passes through to the reply.
  const std::vector<Case> cases = {
      {"summary",
       ScriptedReply::with(
           200, R"({"displayName":"Alice","supporter":true,"scopes":["upload"],"id":7})"),
       R"({"displayName":"Alice","supporter":true,"scopes":["upload"],"id":7})", true, 0},
      {"401", ScriptedReply::with(401, R"({"displayName":"x"})"), "null", false, 1},
      {"500", ScriptedReply::with(500, R"({"displayName":"x"})"), "null", true, 0},
      {"403", ScriptedReply::with(403), "null", true, 0},
      {"200 with something else", ScriptedReply::with(200, R"({"supporter":"yes"})"), "null", true,
       0},
      {"200 empty", ScriptedReply::with(200), "null", true, 0},
      {"connection closed", ScriptedReply::close(), "null", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Stored again for each row, because the 401 row deletes the file.
    ASSERT_TRUE(tokens.store_account_token("kv_tok en"));
    server.route("GET", "/api/me", c.reply);
    LogCapture logs;
    // The server remembers requests of earlier rows, so this row's own are those beyond this
    // count.
    const std::size_t before = server.requests().size();
    const CommandReply reply = account_status(tokens, *http, cache);
    EXPECT_TRUE(reply.ok());
    EXPECT_EQ(reply.json, c.json);
    EXPECT_EQ(std::filesystem::exists(tokens.path()), c.token_kept);
    EXPECT_EQ(logs.count(Level::Info, "Account token is no longer valid; signing out"),
              c.info_lines);
    // With the total equal to the count of the one expected line, nothing else was logged, not
    // even for the failures.
    EXPECT_EQ(logs.lines().size(), c.info_lines);
    const auto seen = server.requests();
    // A GET whose reused connection closes unanswered is sent once more on a new one.
    ASSERT_GT(seen.size(), before);
    ASSERT_NE(seen.back().header("authorization"), nullptr);
    EXPECT_EQ(*seen.back().header("authorization"), "Bearer kv_tok en");
    EXPECT_TRUE(seen.back().body.empty());
    const auto cached = cache.summary();
    // An empty cache result serializes to null, so the text expected in the reply serves for the
    // cache as well.
    EXPECT_EQ(serialize_account_summary(cached), c.json);
  }
}

TEST_F(AccountStatusTest, NoServiceAnsweringKeepsTheToken) {
  ASSERT_TRUE(tokens.store_account_token("kv_token"));
  struct Case {
    std::optional<std::string> base;
  };
  // Nothing listening, a base that is no URL, and (in a build without an origin) no base.
  for (const Case& c : {Case{"http://127.0.0.1:1"}, Case{""}, Case{"not a url"}}) {
    testing::ScopedEnv base("KORVANE_API", c.base);
    LogCapture logs;
    EXPECT_EQ(account_status(tokens, *http, cache).json, "null");
    EXPECT_TRUE(std::filesystem::exists(tokens.path()));
    EXPECT_TRUE(logs.lines().empty());
  }
  // The fixture's server stays up during the loop; its empty list shows that all three bases
  // really replaced its address.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(AccountStatusTest, TheTokenNeverReachesTheLog) {
  ASSERT_TRUE(tokens.store_account_token("kv_very_secret"));
  // Capture begins once the token is stored, so only the status check's own lines are searched.
  // The test uses 401 because that answer writes to the log.
  LogCapture logs;
  server.route("GET", "/api/me", ScriptedReply::with(401));
  account_status(tokens, *http, cache);
  for (const auto& line : logs.lines())
    EXPECT_EQ(line.text.find("kv_very_secret"), std::string::npos);
}

}  // namespace
}  // namespace korvane::account
