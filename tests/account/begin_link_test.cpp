/*
 * Covers the start of a device sign-in: account_begin_link asks the service for a code, opens the
 * browser, hands the poll to a spawner and replies with what the user must see. The fixture swaps
 * the browser and the spawner for recorders, so most tests look at the start alone and the poll
 * never runs. The last test puts in the real spawner and follows one sign-in on a second thread
 * until the change is announced. HTTP goes through the real client to a loopback server
 * throughout.
 */
#include <gtest/gtest.h>

#include <condition_variable>

#include "account/device_sign_in.h"
#include "account/service_address.h"
#include "net/curl_http_client.h"
#include "support/fake_key_store.h"
#include "support/log_capture.h"
#include "support/loopback_http_server.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace korvane::account {
namespace {

using testing::LoopbackHttpServer;
using testing::ScriptedReply;

// The address is pasted into the JSON text as it is, so callers must pass it already escaped for
// JSON. A path written with four backslashes in the C++ source has two here and one after parsing.
std::string grant_json(const std::string& complete, int interval = 5) {
  return R"({"device_code":"dc-9","user_code":"WXYZ-1234","expires_in":600,"interval":)" +
         std::to_string(interval) + R"(,"verification_uri":"https://accounts.test/link",)" +
         R"("verification_uri_complete":")" + complete + R"("})";
}

class BeginLinkTest : public ::testing::Test {
 protected:
  BeginLinkTest() {
    env.set("KORVANE_API", server.base_url());
    // The computer name ends up in the device label sent to the service, so it is fixed here to
    // make the request body predictable.
    env.set("COMPUTERNAME", "TESTBOX");
    services.http = net::make_http_client(net::service_client_settings());
    services.tokens = std::make_shared<TokenStore>(
        dir.path(), std::make_shared<testing::FakeKeyStore>(), "bluefin.keyring.q8");
    services.clock = steady_poll_clock();
    services.open_browser = [this](const std::string& url) { opened.push_back(url); };
    // Jobs are only collected. A test can count the polls that were started without waiting for
    // one or having its requests mixed in with those of the start.
    services.spawn = [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
    services.emit = [](std::string_view, const std::string&) {
      return std::optional<std::string>();
    };
  }

  LoopbackHttpServer server;
  testing::ScopedEnv env;
  testing::TempDir dir;
  SignInServices services;
  std::vector<std::string> opened;
  std::vector<std::function<void()>> jobs;
};

TEST_F(BeginLinkTest, AStartOpensTheBrowserStartsThePollAndRepliesWithTheCode) {
  const std::string complete = "https://accounts.test/link?code=WXYZ-1234&src=meter";
  server.route("POST", "/api/device/code", ScriptedReply::with(200, grant_json(complete)));
  const CommandReply reply = account_begin_link(services);
  ASSERT_TRUE(reply.ok()) << *reply.rejection;
  EXPECT_EQ(reply.json, R"({"userCode":"WXYZ-1234","verificationUri":"https://accounts.test/link",)"
                        R"("verificationUriComplete":")" +
                            complete + R"(","expiresIn":600})");
  // The complete address is opened, with its query and ampersand intact, rather than the short one
  // that is shown for typing.
  EXPECT_EQ(opened, std::vector<std::string>{complete});
  EXPECT_EQ(jobs.size(), 1u);
  const auto sent = server.requests_to("POST", "/api/device/code");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, R"({"client":"dps-meter","device_label":"Korvane Meter on TESTBOX"})");
  EXPECT_EQ(*sent[0].header("content-type"), "application/json");
  // Nobody is signed in yet at this point, so the request for a code carries no bearer token.
  EXPECT_EQ(sent[0].header("authorization"), nullptr);

  // Every start is a sign-in of its own.
  ASSERT_TRUE(account_begin_link(services).ok());
  EXPECT_EQ(jobs.size(), 2u);
}

TEST_F(BeginLinkTest, OnlyWellFormedWebAddressesReachTheBrowser) {
  // The rows cover other schemes, bare file paths, and https addresses holding a space or a quote.
  // A plain https prefix is therefore not enough for an address to be opened.
  for (const std::string complete :
       {"file:///home/user/run.sh", "C:\\\\Windows\\\\system32\\\\calc.exe", "javascript:alert(1)",
        "https://accounts.test/a b", "https://accounts.test/\\\"x", "/usr/bin/xterm"}) {
    SCOPED_TRACE(complete);
    // Both recorders belong to the fixture and would otherwise carry results over from the row
    // before.
    opened.clear();
    jobs.clear();
    server.route("POST", "/api/device/code", ScriptedReply::with(200, grant_json(complete)));
    const CommandReply reply = account_begin_link(services);
    ASSERT_TRUE(reply.ok()) << *reply.rejection;
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(jobs.size(), 1u);  // the code is shown and the poll runs all the same
  }
}

TEST_F(BeginLinkTest, AFailedStartRejectsAndDoesNothingElse) {
  // Read once, before the rows change KORVANE_API, and expected unchanged in all of them: the name
  // in the messages does not follow the base address.
  const std::string host = account_service_name();
  struct Case {
    std::string name;
    std::optional<std::string> base;
    ScriptedReply reply;
    std::string text_start;
  };
  // The 503 row carries a complete grant, so the status alone must cause the refusal. Rows with a
  // base other than the server still need a reply to fill the struct, but it is never fetched.
  // Plain http works for the loopback server and is refused for another host. Only the start of
  // each text is compared, since what follows the colon may come from the HTTP library.
  const std::vector<Case> cases = {
      {"refused", server.base_url(), ScriptedReply::with(503, grant_json("https://a.test/x")),
       host + " refused the request (503 Service Unavailable)"},
      {"unknown status", server.base_url(), ScriptedReply::with(599),
       host + " refused the request (599 <unknown status code>)"},
      {"no interval", server.base_url(),
       ScriptedReply::with(
           200,
           R"({"device_code":"d","user_code":"u","expires_in":600,"verification_uri":"v","verification_uri_complete":"w"})"),
       "could not read the response from " + host + ": missing field `interval`"},
      {"empty body", server.base_url(), ScriptedReply::with(200),
       "could not read the response from " + host + ": EOF while parsing"},
      {"nobody there", "http://127.0.0.1:1", ScriptedReply::with(200),
       "could not reach " + host + ": "},
      {"no URL", "", ScriptedReply::with(200), "could not reach " + host + ": "},
      {"clear text off this computer", "http://accounts.test", ScriptedReply::with(200),
       "could not reach " + host + ": refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScopedEnv base("KORVANE_API", c.base);
    server.route("POST", "/api/device/code", c.reply);
    testing::LogCapture logs;
    const CommandReply reply = account_begin_link(services);
    ASSERT_FALSE(reply.ok());
    EXPECT_TRUE(reply.rejection->starts_with(c.text_start)) << *reply.rejection;
    // A failed start must leave no trace: without a code there is nothing to open or to poll for,
    // and the caller learns of the failure from the rejection instead of the log.
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(jobs.empty());
    EXPECT_TRUE(logs.lines().empty());
  }
}

// One sign-in on the real clock: a 1 s interval, pending once, then approved.
TEST_F(BeginLinkTest, ARealSignInEndsConnected) {
  server.route("POST", "/api/device/code",
               ScriptedReply::with(200, grant_json("https://accounts.test/l?c=1", 1)));
  // The replies are used in order, so the first poll is told to go on and the second receives the
  // token.
  server.route(
      "POST", "/api/device/token",
      {ScriptedReply::with(400, R"({"error":"authorization_pending"})"),
       ScriptedReply::with(200, R"({"access_token":"kv_real_token","token_type":"Bearer"})")});
  // These locals are captured by reference and touched from the poll's thread, so the list is read
  // and written under the mutex, and the test must not end before the announcement has arrived.
  std::mutex mutex;
  std::condition_variable done;
  std::vector<std::string> payloads;
  services.emit = [&](std::string_view event, const std::string& json) {
    std::lock_guard lock(mutex);
    if (event == "account-changed") payloads.push_back(json);
    // Notifying under the lock keeps the waiting test from moving on and destroying the condition
    // variable while this call is still running.
    done.notify_all();
    return std::optional<std::string>();
  };
  // Must be set before the start, which hands its job to this spawner. From here on the poll runs
  // on its own thread.
  services.spawn = thread_task_spawner();
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(account_begin_link(services).ok());
  std::unique_lock lock(mutex);
  // The predicate is tested before the first wait, so an announcement made before the lock was
  // taken is not missed. Thirty seconds only bounds a hang; the normal run takes a little over
  // two.
  ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(30), [&] { return !payloads.empty(); }));
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(payloads, std::vector<std::string>{R"({"connected":true})"});
  EXPECT_GE(took, std::chrono::seconds(2));  // two waits of one second
  const auto polls = server.requests_to("POST", "/api/device/token");
  ASSERT_EQ(polls.size(), 2u);
  EXPECT_EQ(polls[0].body, R"({"device_code":"dc-9"})");
  // Read as soon as the announcement has come in, so this relies on the token being stored before
  // connected is announced.
  EXPECT_EQ(services.tokens->load_account_token(), "kv_real_token");
}

}  // namespace
}  // namespace korvane::account
