// The sign-in poll on a clock of the test's own: every wait moves the clock, nothing sleeps.
#include <gtest/gtest.h>

#include "account/device_sign_in.h"
#include "support/fake_http_client.h"
#include "support/fake_key_store.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace korvane::account {
namespace {

using logging::Level;
using testing::FakeHttpClient;
using testing::LogCapture;

// Time stands still except while the poll waits, so elapsed() is the sum of the waits since the
// clock was made. Clearing the list of waits does not turn it back. Hour-long sign-ins run at once
// and end at exact seconds.
class TestClock final : public PollClock {
 public:
  std::chrono::steady_clock::time_point now() override { return now_; }
  void sleep_for(std::chrono::seconds duration) override {
    waits.push_back(duration.count());
    now_ += duration;
  }
  std::chrono::seconds elapsed() const {
    return std::chrono::duration_cast<std::chrono::seconds>(now_ - start_);
  }
  std::vector<std::int64_t> waits;

 private:
  // Must stay above now_, which copies it when the object is built.
  const std::chrono::steady_clock::time_point start_{std::chrono::hours(1000)};
  std::chrono::steady_clock::time_point now_ = start_;
};

class DevicePollTest : public ::testing::Test {
 protected:
  // Neither a spawner nor a browser is set: the tests call poll_device_token directly, and it runs
  // to its end on the test's own thread. The events are therefore complete when it returns, and no
  // locking is needed.
  DevicePollTest() {
    services.http = http;
    services.tokens = tokens;
    services.clock = clock;
    services.emit = [this](std::string_view event,
                           const std::string& json) -> std::optional<std::string> {
      events.emplace_back(std::string(event), json);
      return emit_failure;
    };
  }
  // The interval comes first here but after the lifetime in DeviceGrant, so the braces swap the
  // two. Both are plain integers, and a mix-up would compile.
  DeviceGrant grant(std::int64_t interval, std::int64_t expires_in) const {
    return {"dc-1",
            "AB-CD",
            expires_in,
            interval,
            "https://a.example/d",
            "https://a.example/d?c=AB-CD"};
  }
  void script_token(std::vector<net::HttpResult> results) {
    http->script("/api/device/token", std::move(results));
  }
  std::size_t token_requests() const { return http->sent().size(); }

  testing::ScopedEnv env{"KORVANE_API", "https://accounts.test"};
  testing::TempDir dir;
  std::shared_ptr<testing::FakeKeyStore> keys = std::make_shared<testing::FakeKeyStore>();
  std::shared_ptr<TokenStore> tokens =
      std::make_shared<TokenStore>(dir.path(), keys, "bluefin.keyring.q8");
  std::shared_ptr<FakeHttpClient> http = std::make_shared<FakeHttpClient>();
  std::shared_ptr<TestClock> clock = std::make_shared<TestClock>();
  SignInServices services;
  std::vector<std::pair<std::string, std::string>> events;
  // Empty means that the announcement went out; a text makes emit report that failure, although
  // the event is still recorded.
  std::optional<std::string> emit_failure;
  LogCapture logs;
};

const net::HttpResult kApproved = FakeHttpClient::reply(200, R"({"access_token":"kv_new_token"})");
const net::HttpResult kPending = FakeHttpClient::reply(400, R"({"error":"authorization_pending"})");

TEST_F(DevicePollTest, TheFirstRequestWaitsTheClampedInterval) {
  // The interval is held between 1 and 60 seconds: -3 waits 1 and 61 waits 60. Approval on the
  // first request leaves exactly one wait to compare.
  const std::vector<std::pair<std::int64_t, std::int64_t>> cases = {
      {0, 1}, {-3, 1}, {1, 1}, {5, 5}, {60, 60}, {61, 60}, {120, 60}};
  for (const auto& [interval, first_wait] : cases) {
    SCOPED_TRACE(interval);
    clock->waits.clear();
    script_token({kApproved});
    poll_device_token(services, grant(interval, 600));
    EXPECT_EQ(clock->waits, std::vector<std::int64_t>{first_wait});
  }
}

TEST_F(DevicePollTest, NobodyApprovingEndsAtTheClampedDeadline) {
  struct Case {
    std::int64_t interval;
    std::int64_t expires_in;
    std::size_t requests;
    std::int64_t ends_at;
  };
  // A lifetime of 10 s is raised to 60, which at 5 s a wait makes 12 requests. One of 7200 s is
  // cut to 3600, giving 60 requests a minute apart. With 100 s and a 60 s interval the test passes
  // at 0 and at 60, so the second request goes out at 120 and the poll ends there. Reaching the
  // deadline exactly ends it too, as the last row shows.
  const std::vector<Case> cases = {
      {5, 10, 12, 60},       // at least 60 s
      {60, 7200, 60, 3600},  // at most an hour
      {60, 100, 2, 120},     // tested before each wait only
      {1, 60, 60, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expires_in);
    auto fresh = std::make_shared<FakeHttpClient>();
    // A single scripted result answers all requests of the row, however many the poll makes.
    fresh->script("/api/device/token", {kPending});
    services.http = fresh;
    // The fixture's pointer and the one in services are replaced together, so elapsed() below
    // reads the clock the poll used. A new clock is needed because elapsed time counts from its
    // creation.
    services.clock = clock = std::make_shared<TestClock>();
    events.clear();
    poll_device_token(services, grant(c.interval, c.expires_in));
    EXPECT_EQ(fresh->sent().size(), c.requests);
    EXPECT_EQ(clock->elapsed().count(), c.ends_at);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].second,
              R"({"connected":false,"error":"the code expired before it was approved"})");
  }
}

TEST_F(DevicePollTest, SlowDownAddsFiveSecondsEachTime) {
  const net::HttpResult slow = FakeHttpClient::reply(400, R"({"error":"slow_down"})");
  // The first wait is the plain interval of 5, and each slow_down lengthens the following ones:
  // 10, 15, then 20 before the approval.
  script_token({slow, slow, slow, kApproved});
  poll_device_token(services, grant(5, 600));
  EXPECT_EQ(clock->waits, (std::vector<std::int64_t>{5, 10, 15, 20}));
  for (const char* line : {"Device poll backing off to 10s", "Device poll backing off to 15s",
                           "Device poll backing off to 20s"}) {
    EXPECT_EQ(logs.count(Level::Debug, line), 1u) << line;
  }

  clock->waits.clear();
  script_token({slow, kApproved});
  // The 60 s limit applies to the interval in the grant, not to the backing off, which goes on to
  // 65.
  poll_device_token(services, grant(60, 600));
  EXPECT_EQ(clock->waits, (std::vector<std::int64_t>{60, 65}));
}

TEST_F(DevicePollTest, EachEndingIsAnnouncedExactlyOnce) {
  struct Case {
    std::string name;
    net::HttpResult reply;
    bool keyring;
    std::string payload;
    bool stored;
  };
  // A token wins over an error in the same reply, and over status 400. If the key store cannot be
  // reached, the sign-in is announced as not connected although the service approved it, because
  // no token was kept.
  const std::vector<Case> cases = {
      {"approved", kApproved, true, R"({"connected":true})", true},
      {"approved with an error too",
       FakeHttpClient::reply(400, R"({"error":"access_denied","access_token":"kv_new_token"})"),
       true, R"({"connected":true})", true},
      {"declined", FakeHttpClient::reply(400, R"({"error":"access_denied"})"), true,
       R"({"connected":false,"error":"the request was declined"})", false},
      {"expired", FakeHttpClient::reply(400, R"({"error":"expired_token"})"), true,
       R"({"connected":false,"error":"the code expired before it was approved"})", false},
      {"not stored", kApproved, false,
       R"({"connected":false,"error":"signed in, but the token could not be stored securely"})",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes what an earlier row stored, or a leftover token would pass for this row's own.
    tokens->delete_account_token();
    keys->reachable = c.keyring;
    events.clear();
    logs.clear();
    // Each ending comes with the second request. The single event checked below thus also shows
    // that a pending answer announces nothing.
    script_token({kPending, c.reply});
    poll_device_token(services, grant(5, 600));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, "account-changed");
    EXPECT_EQ(events[0].second, c.payload);
    // The store is made reachable again before loading, so a missing token means that it was never
    // saved, not that it could not be read.
    keys->reachable = true;
    EXPECT_EQ(tokens->load_account_token(),
              c.stored ? std::optional<std::string>("kv_new_token") : std::nullopt);
    EXPECT_EQ(logs.count(Level::Info, "Account connected"), c.stored ? 1u : 0u);
    for (const auto& line : logs.lines())
      EXPECT_EQ(line.text.find("kv_new_token"), std::string::npos);
  }
}

TEST_F(DevicePollTest, PassingTroubleIsLoggedAndPollingGoesOn) {
  struct Case {
    net::HttpResult reply;
    std::string line;
  };
  // These answers end nothing. The logged reason is the service's error text if there is one, else
  // the status, or the transport's message when no reply came. Slow_Down differs from slow_down in
  // letter case and so counts as an unknown error, and an empty access token is no approval.
  const std::vector<Case> cases = {
      {FakeHttpClient::reply(500, "<html>oops</html>"), "Device poll could not complete: HTTP 500"},
      {FakeHttpClient::reply(400, R"({"error":"invalid_grant"})"),
       "Device poll could not complete: invalid_grant"},
      {FakeHttpClient::reply(400, R"({"error":"Slow_Down"})"),
       "Device poll could not complete: Slow_Down"},
      {FakeHttpClient::reply(200, R"({"access_token":""})"),
       "Device poll could not complete: HTTP 200"},
      {FakeHttpClient::failure("Couldn't resolve host name"),
       "Device poll could not complete: Couldn't resolve host name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    events.clear();
    logs.clear();
    clock->waits.clear();
    script_token({c.reply, c.reply, kApproved});
    poll_device_token(services, grant(5, 600));
    EXPECT_EQ(logs.count(Level::Debug, c.line), 2u);
    // Three equal waits show that such trouble, unlike slow_down, does not stretch the interval.
    EXPECT_EQ(clock->waits, (std::vector<std::int64_t>{5, 5, 5}));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].second, R"({"connected":true})");
  }
}

TEST_F(DevicePollTest, AnApprovalArrivingAfterTheDeadlineStillCounts) {
  // The deadline is tested before a wait and not after it. At 0 s it is still ahead, the wait ends
  // at exactly 60 s, and the reply to that request is used without another look at the clock.
  script_token({kApproved});
  poll_device_token(services, grant(60, 60));  // the only request goes out at the deadline
  EXPECT_EQ(clock->elapsed().count(), 60);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].second, R"({"connected":true})");
  EXPECT_EQ(tokens->load_account_token(), "kv_new_token");
}

TEST_F(DevicePollTest, TokenRequestsCarryTheDeviceCodeAndNoBearer) {
  script_token({kApproved});
  poll_device_token(services, grant(5, 600));
  const auto sent = http->sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].url, "https://accounts.test/api/device/token");
  EXPECT_EQ(sent[0].body, R"({"device_code":"dc-1"})");
  // A count of one shows that no authorization header was added, without having to search for it.
  ASSERT_EQ(sent[0].headers.size(), 1u);
  EXPECT_EQ(sent[0].headers[0], (net::HttpHeader{"content-type", "application/json"}));
}

TEST_F(DevicePollTest, AnAnnouncementThatFailsIsWarnedAbout) {
  // A failed announcement costs only a warning. The token is stored by then and stays, so the
  // sign-in itself is not undone.
  emit_failure = "no windows";
  script_token({kApproved});
  poll_device_token(services, grant(5, 600));
  EXPECT_EQ(logs.count(Level::Warn, "could not announce the account change: no windows"), 1u);
  // The warning is logged under the application's target and is the only line there.
  EXPECT_EQ(logs.lines_of("korvane_dps_meter_lib::app").size(), 1u);
  EXPECT_EQ(tokens->load_account_token(), "kv_new_token");
}

TEST(DevicePollReply, Classification) {
  struct Case {
    std::uint16_t status;
    std::string body;
    DevicePollOutcome outcome;
  };
  using K = DevicePollKind;
  // A non-empty token is looked for first, then an error string, then the status. An empty error
  // string still counts as one and gives Failed with no reason, while an empty token is passed
  // over. Without a usable token or error, 428 means pending and other codes fail with their
  // number. Text after the closing brace makes the whole body unreadable, so slow_down in it is
  // not seen and 428 decides.
  const std::vector<Case> cases = {
      {200, R"({"access_token":"t"})", {K::Approved, "t"}},
      {400, R"( {"access_token":"t","error":"slow_down"} )", {K::Approved, "t"}},
      {400, R"({"error":"authorization_pending"})", {K::Pending, ""}},
      {200, R"({"error":"slow_down"})", {K::SlowDown, ""}},
      {400, R"({"error":"expired_token"})", {K::Expired, ""}},
      {403, R"({"error":"access_denied"})", {K::Denied, ""}},
      {400, R"({"error":""})", {K::Failed, ""}},
      {400, R"({"error":"invalid_grant"})", {K::Failed, "invalid_grant"}},
      {428, R"({"access_token":""})", {K::Pending, ""}},
      {200, R"({"access_token":""})", {K::Failed, "HTTP 200"}},
      {428, "", {K::Pending, ""}},
      {428, "not json", {K::Pending, ""}},
      {428, R"({"error":5})", {K::Pending, ""}},
      {428, R"({"error":"slow_down"} trailing)", {K::Pending, ""}},
      {500, "<html></html>", {K::Failed, "HTTP 500"}},
      {200, R"(["access_token"])", {K::Failed, "HTTP 200"}},
      {200, R"({"access_token":7})", {K::Failed, "HTTP 200"}},
  };
  for (const Case& c : cases) {
    // The text in the outcome is the token for Approved and the reason for Failed; the other kinds
    // leave it empty.
    EXPECT_EQ(classify_device_poll_reply(c.status, c.body), c.outcome) << c.status << " " << c.body;
  }
}

}  // namespace
}  // namespace korvane::account
