// The account, sharing, web, developer-log and update commands as a page calls them, against
// a service of the test's own on 127.0.0.1: what reaches the service, the opener and the
// pages, and what the state keeps afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "account/token_store.h"
#include "net/curl_http_client.h"
#include "net/http_client_settings.h"
#include "records/fight_record.h"
#include "support/command_rig.h"
#include "support/fake_key_store.h"
#include "support/log_capture.h"
#include "support/loopback_http_server.h"
#include "support/party_boss_log.h"
#include "support/scoped_env.h"

namespace korvane::app::commands {
namespace {

namespace fs = std::filesystem;
using testing::CallAnswer;
using testing::CommandRig;
using testing::describe;
using testing::LoopbackHttpServer;
using testing::ScriptedReply;
using testing::write_file;

// Names the fight file, its slice file and the key in share_status replies. The JSON literals in
// the upload test spell the same id out, so a change here must be made there too.
constexpr const char* kFightId = "1700000000000-77";

// Paths come back relative to the folder and sorted, because directory iteration has no fixed
// order and callers compare two listings with ==. Names alone are listed, so a file rewritten in
// place would not show up.
std::vector<std::string> entries_under(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    out.push_back(fs::relative(entry.path(), folder).string());
  std::sort(out.begin(), out.end());
  return out;
}

// A rig whose state has the program's client, a token store on a keyring of its own and an
// opener that records what it is handed.
class AccountCommandsTest : public ::testing::Test {
 protected:
  // The service address goes into the environment from the running server, so server has to be
  // declared before env: members are built in declaration order, whatever this list says.
  AccountCommandsTest() : env("KORVANE_API", server.base_url()) {
    env.set("COMPUTERNAME", "TESTBOX");
    env.set("TZ", "UTC0");
    rig.state().http = net::make_http_client(net::service_client_settings());
    rig.state().tokens = std::make_shared<account::TokenStore>(
        rig.data_dir(), std::make_shared<testing::FakeKeyStore>(), "bluefin.keyring.q8");
    // The opener keeps a pointer to the fixture and appends to opened, so it must not be called
    // once the fixture is being torn down.
    rig.state().url_opener = [this](const std::string& target) { opened.push_back(target); };
  }

  // A failed ASSERT leaves this helper, not the test that called it. The macro also requires the
  // helper to return void.
  void sign_in() { ASSERT_TRUE(rig.state().tokens->store_account_token("kv_tok")); }
  void save_fight_with_slice() {
    records::FightRecord record;
    record.id = kFightId;
    record.start_time_ms = 1700000000000;
    record.duration_ms = 90'000;
    ASSERT_FALSE(rig.state().history->save_fight_file(record));
    fs::create_directories(rig.data_dir() / "slices");
    // The slice is tied to its fight by file name, the id plus ".kvrx.gz". Its two bytes are no
    // real gzip stream; they suffice because the test using them checks that a slice exists, not
    // what it holds.
    write_file(rig.data_dir() / "slices" / (std::string(kFightId) + ".kvrx.gz"), "gz");
  }

  LoopbackHttpServer server;
  testing::ScopedEnv env;
  CommandRig rig;
  std::vector<std::string> opened;
};

TEST_F(AccountCommandsTest, StatusAsksWithTheStoredTokenAndFillsTheCache) {
  // With no token stored the answer is null without a request, yet the cache still changes: it now
  // holds AccountAsked.
  EXPECT_EQ(describe(rig.call("account_status")), "reply null");
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(rig.state().account_cache.get(), account::AccountStatus(account::AccountAsked{}));

  sign_in();
  // The replies are served in turn: the first account_status gets the 200, the second the 401 that
  // ends the sign-in.
  server.route("GET", "/api/me",
               {ScriptedReply::with(200, R"({"displayName":"Kim","supporter":true,"scopes":[]})"),
                ScriptedReply::with(401)});
  const std::string summary = R"({"displayName":"Kim","supporter":true,"scopes":[]})";
  EXPECT_EQ(describe(rig.call("account_status")), "reply " + summary);
  EXPECT_EQ(describe(rig.call("account_status_cached")), "reply " + summary);
  // Two commands have run by now but one request is expected, which shows that
  // account_status_cached answered from the state.
  const auto asked = server.requests_to("GET", "/api/me");
  ASSERT_EQ(asked.size(), 1u);
  ASSERT_NE(asked[0].header("authorization"), nullptr);
  EXPECT_EQ(*asked[0].header("authorization"), "Bearer kv_tok");

  // The service no longer knows the token: it goes, and so does the cached account.
  EXPECT_EQ(describe(rig.call("account_status")), "reply null");
  EXPECT_FALSE(fs::exists(rig.data_dir() / "credentials.dat"));
  EXPECT_EQ(describe(rig.call("account_status_cached")), "reply null");
}

TEST_F(AccountCommandsTest, FetchUrlTakesOnlyWebAddressesAndReturnsAnyBody) {
  // A 404 that carries a body shows that an error status is still a reply to the page, not a
  // rejection.
  server.route("GET", "/missing", ScriptedReply::with(404, "gone away"));
  struct Case {
    std::string url;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {server.base_url() + "/missing", R"(reply "gone away")"},
      {"ftp://127.0.0.1/missing",
       R"(rejected not an absolute http or https URL: "ftp://127.0.0.1/missing")"},
      {"file:///etc/hostname",
       R"(rejected not an absolute http or https URL: "file:///etc/hostname")"},
      {"/missing", R"(rejected not an absolute http or https URL: "/missing")"},
  };
  for (const Case& c : cases) {
    // The address is pasted into the JSON unescaped, so a case must not contain quotes or
    // backslashes.
    EXPECT_EQ(describe(rig.call("fetch_url", R"({"url":")" + c.url + R"("})")), c.expected)
        << c.url;
  }
  // Four cases, one request: the three rejected addresses never reached the server, not even
  // "/missing", whose path has a route.
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(AccountCommandsTest, UploadFightSendsTheSavedFightAndShareStatusShowsItsLink) {
  // The fourth id passes through two layers of escaping: the C++ literal yields a\\b, which JSON
  // reads as a\b with a single backslash.
  for (const char* id : {"", "..", "a/b", "a\\\\b", "c:d"}) {
    const CallAnswer answer = rig.call("upload_fight", R"({"fightId":")" + std::string(id) + "\"}");
    EXPECT_FALSE(answer.ok) << id;
    // rfind with position 0 is a prefix test, so the rest of the message may vary.
    EXPECT_EQ(answer.text.rfind("invalid fight id", 0), 0u) << answer.text;
  }
  // No token is stored yet, but the answer is the read error and not the sign-in text: the saved
  // fight is read before the sign-in is checked.
  const CallAnswer unsaved = rig.call("upload_fight", R"({"fightId":"never-saved"})");
  EXPECT_EQ(unsaved.text.rfind("Read error: ", 0), 0u) << unsaved.text;
  EXPECT_TRUE(server.requests().empty());

  // Saved before signing in, so that the next rejection can come from the missing token alone.
  save_fight_with_slice();
  EXPECT_EQ(describe(rig.call("share_status")),
            R"(reply {"1700000000000-77":{"hasSlice":true,"url":null}})");
  // Without a sign-in nothing is sent.
  EXPECT_EQ(describe(rig.call("upload_fight", R"({"fightId":"1700000000000-77"})")),
            "rejected Sign in under Settings \u2192 Korvane Account to upload fights.");
  EXPECT_TRUE(server.requests().empty());

  sign_in();
  // The service's reply has no "duplicate" field; the command's answer below fills it in as false.
  server.route("POST", "/api/logs",
               ScriptedReply::with(200, R"({"url":"https://k.test/f/1","visibility":"public"})"));
  EXPECT_EQ(describe(rig.call("upload_fight", R"({"fightId":"1700000000000-77"})")),
            R"(reply {"url":"https://k.test/f/1","visibility":"public","duplicate":false})");
  ASSERT_EQ(server.requests_to("POST", "/api/logs").size(), 1u);
  EXPECT_EQ(describe(rig.call("share_status")),
            R"(reply {"1700000000000-77":{"hasSlice":true,"url":"https://k.test/f/1"}})");
  // A page's upload tells no other page.
  EXPECT_TRUE(rig.shell().events().empty());
}

TEST_F(AccountCommandsTest, AFightWithoutAStoredSliceIsSentWithOneRebuiltFromThePacketLogs) {
  records::FightRecord record;
  record.id = "auto_70001_1748754000000";
  // Start plus duration lands exactly on kBossFightEndMs, which places the fight within the packet
  // log copied in later. Moving one of these values alone would shift the window the slice is
  // rebuilt from.
  record.start_time_ms = testing::kBossFightEndMs - 40'000;
  record.duration_ms = 40'000;
  ASSERT_FALSE(rig.state().history->save_fight_file(record));
  sign_in();
  // "visibility" is left out of this reply, and the page receives it as an empty string.
  server.route("POST", "/api/logs", ScriptedReply::with(200, R"({"url":"https://k.test/f/2"})"));
  const std::string args = R"({"fightId":"auto_70001_1748754000000"})";

  EXPECT_EQ(describe(rig.call("upload_fight", args)),
            "rejected This fight has no packets saved, so it cannot be verified or uploaded. "
            "Fights recorded from this version on can be.");
  EXPECT_TRUE(server.requests().empty());

  // The log is the one thing that changes between the two uploads, so the success that follows is
  // owed to it.
  fs::copy_file(testing::party_boss_log_path(), rig.data_dir() / "packets_20250601_140000.txt");
  EXPECT_EQ(describe(rig.call("upload_fight", args)),
            R"(reply {"url":"https://k.test/f/2","visibility":"","duplicate":false})");
  const auto sent = server.requests_to("POST", "/api/logs");
  ASSERT_EQ(sent.size(), 1u);
  // The rebuilt slice goes out compressed (gzip's magic bytes, in Base64) and is not kept.
  EXPECT_NE(sent[0].body.find(R"("slice":"H4sI)"), std::string::npos) << sent[0].body;
  EXPECT_FALSE(fs::exists(rig.data_dir() / "slices" / "auto_70001_1748754000000.kvrx.gz"));
}

TEST_F(AccountCommandsTest, OpenUrlHandsOverWebAddressesWholeAndOnlyThePreviewFolder) {
  const fs::path preview = rig.data_dir() / "share-preview";
  // The folder must exist before fs::canonical is called, which throws for a missing path.
  fs::create_directories(preview);
  // The opener is expected to get the resolved path. It can differ from preview.string() when a
  // parent folder is a symbolic link.
  const std::string preview_text = fs::canonical(preview).string();
  struct Case {
    std::string target;
    // Empty means the target was refused and the opener never called.
    std::vector<std::string> opened;
  };
  const std::vector<Case> cases = {
      {"https://k.test/f/1?a=1&b=2", {"https://k.test/f/1?a=1&b=2"}},
      {"mailto:dev@k.test", {"mailto:dev@k.test"}},
      {"file:///etc/passwd", {}},
      {"/etc", {}},
      {"calc", {}},
      {preview.string(), {preview_text}},
  };
  for (const Case& c : cases) {
    // The opener appends, so without this a case would also see the targets of earlier ones.
    opened.clear();
    // The reply is null for refused targets as well, so the recorded list is what tells the two
    // outcomes apart.
    EXPECT_EQ(describe(rig.call("open_url", R"({"url":")" + c.target + R"("})")), "reply null");
    EXPECT_EQ(opened, c.opened) << c.target;
  }
}

TEST_F(AccountCommandsTest, SendLogsToDevReportsTheCodeAndCount) {
  EXPECT_EQ(describe(rig.call("send_logs_to_dev")),
            "rejected There are no packet logs to send. Turn on packet logging, play until the "
            "problem happens, then send.");
  write_file(rig.data_dir() / "packets_20250101_100000.txt", "A");
  server.route("POST", "/api/dev-logs",
               ScriptedReply::with(200, R"({"code":"R-17","uploadPath":"/up/R-17/"})"));
  // The upload address is the reply's uploadPath followed by the file name: "/up/R-17/" plus
  // "packets_20250101_100000.txt".
  server.route("PUT", "/up/R-17/packets_20250101_100000.txt", ScriptedReply::with(204));
  EXPECT_EQ(describe(rig.call("send_logs_to_dev")), R"(reply {"code":"R-17","files":1})");
  const auto put = server.requests_to("PUT", "/up/R-17/packets_20250101_100000.txt");
  ASSERT_EQ(put.size(), 1u);
  // The file on disk is the plain text "A", but the upload is declared as gzip.
  EXPECT_EQ(*put[0].header("content-type"), "application/gzip");
}

TEST_F(AccountCommandsTest, TheUpdateOfferIsLeftToThePackageManager) {
  const std::vector<std::string> before = entries_under(rig.data_dir());
  const std::string line =
      "Update v9.9.9 available (running v2.0.44); this install updates through its package "
      "manager";
  // The last address points at the test's own server, so an attempted download would appear among
  // its requests.
  for (const std::string& msi :
       std::vector<std::string>{"", " ", server.base_url() + "/korvane-9.9.9.msi"}) {
    // A fresh capture for each round keeps the expected count at 1; a shared one would reach 3 by
    // the last round.
    testing::LogCapture logs;
    EXPECT_EQ(describe(rig.call("show_update_window",
                                R"({"current":"v2.0.44","latest":"v9.9.9","msiUrl":")" + msi +
                                    R"(","debUrl":null})")),
              "reply false")
        << msi;
    EXPECT_EQ(logs.count(logging::Level::Info, line), 1u) << msi;
  }
  // Nothing fetched, written or started.
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(opened.empty());
  // Compared with the listing taken before the first call, so a file left behind by one of the
  // three rounds fails here.
  EXPECT_EQ(entries_under(rig.data_dir()), before);
}

TEST_F(AccountCommandsTest, BeginLinkOpensTheBrowserAndThePollSignsIn) {
  server.route(
      "POST", "/api/device/code",
      ScriptedReply::with(
          200, R"({"device_code":"dc-9","user_code":"WXYZ-1234","expires_in":600,)"
               R"("interval":1,"verification_uri":"https://accounts.test/link",)"
               R"("verification_uri_complete":"https://accounts.test/link?c=WXYZ-1234&s=m"})"));
  // The first poll already gets the token, so the test waits through a single interval.
  server.route("POST", "/api/device/token",
               ScriptedReply::with(200, R"({"access_token":"kv_new"})"));
  // The page gets the user code, both addresses and the lifetime; the device code and the polling
  // interval are not passed on.
  EXPECT_EQ(describe(rig.call("account_begin_link")),
            R"(reply {"userCode":"WXYZ-1234","verificationUri":"https://accounts.test/link",)"
            R"("verificationUriComplete":"https://accounts.test/link?c=WXYZ-1234&s=m",)"
            R"("expiresIn":600})");
  // The complete address is opened, with its "&s=m" intact, rather than the shorter
  // verification_uri.
  EXPECT_EQ(opened, std::vector<std::string>{"https://accounts.test/link?c=WXYZ-1234&s=m"});
  // The poll ran on the blocking pool (one real second of its interval).
  EXPECT_EQ(rig.state().tokens->load_account_token(), "kv_new");
  // Unlike an upload, a finished sign-in is announced: one event, under the label "*", after the
  // token has been stored.
  const auto events = rig.shell().events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].label, "*");
  EXPECT_EQ(events[0].event, "account-changed");
  EXPECT_EQ(events[0].payload_json, R"({"connected":true})");
}

}  // namespace
}  // namespace korvane::app::commands
