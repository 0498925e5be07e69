// kvtool invoke's online commands over the program's own set-up: a token store on the
// Secret Service (one of the tests' own, on a private session bus) or on none, the HTTP
// client against an account service on 127.0.0.1, and the fight recorder's upload.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "account/fight_upload.h"
#include "account/token_store.h"
#include "decode/record_builders.h"
#include "platform/user_key_store.h"
#include "records/fight_record.h"
#include "share/share_files.h"
#include "support/kvtool_session.h"
#include "support/loopback_http_server.h"
#include "support/packet_log_text.h"
#include "support/scoped_env.h"
#include "support/secret_service_session.h"
#include "support/temp_dir.h"
#include "tools/kvtool_runner.h"

namespace korvane::testing {
namespace {

namespace fs = std::filesystem;

// Drives kvtool invoke, which reads commands line by line and answers with JSON lines, against a
// scripted local HTTP server. KORVANE_API points the program at that server, and each test checks
// the replies, the requests the server received and the files left in the data folder. The first
// test runs without a keyring; the fixture's tests need a Secret Service and are skipped without
// one. Commands go in as one input file through invoke_file, or one at a time through
// KvtoolSession where a test must look at the state between them.
constexpr std::string_view kFightId = "auto_70001_1748754000000";

// The account service's answer to the start of a sign-in. The base is used just for the two links
// to show to the user; it does not decide where the program sends its requests.
std::string device_grant(const std::string& base) {
  return R"({"device_code":"dev-code-1","user_code":"KVTL-0001","expires_in":600,"interval":1,)"
         R"("verification_uri":")" +
         base + R"(/link","verification_uri_complete":")" + base + R"(/link?code=KVTL-0001"})";
}

// What the program passes on from device_grant: the code, the links and the lifetime, under
// camel-case names. The device code and the poll interval are not in the reply.
std::string link_start_reply(const std::string& base) {
  return R"({"reply":{"userCode":"KVTL-0001","verificationUri":")" + base +
         R"(/link","verificationUriComplete":")" + base +
         R"(/link?code=KVTL-0001","expiresIn":600}})";
}

// A saved fight in the data folder's history.
void save_fight(const TempDir& data) {
  // The file is named after the record's id, and both the upload command and the recorder are
  // given or find the fight under that id. The start time is the same number that ends kFightId.
  records::FightRecord record;
  record.id = std::string(kFightId);
  record.start_time_ms = 1'748'754'000'000;
  record.duration_ms = 30'000;
  fs::create_directories(data / "history");
  write_file(data / "history" / (record.id + ".json"), records::to_pretty_json(record));
}

ToolRun invoke_file(const TempDir& data, const std::string& input) {
  // The input lies in a folder of its own, so it never appears in the data folder under test.
  TempDir dir;
  write_file(dir / "input", input);
  return run_kvtool({"invoke", "--data", data.path().string(), "--off", "tick"},
                    (dir / "input").string());
}

// Gives nullptr when the request has no such header, which is how the tests tell a request without
// a bearer from one with it.
const std::string* header(const RecordedRequest& request, std::string_view name) {
  return request.header(name);
}

// Without a reachable keyring, the calls that once ended the process on a token store
// without keys answer as signed out: the unreadable token file is kept for the keyring's
// return, logs go out without a bearer, uploads ask for a sign-in, and a sign-in says its
// token could not be stored.
TEST(KvtoolInvokeOnline, WithoutAKeyringTheTokenCallsAnswerSignedOut) {
  TempDir data;
  // Nothing exists at this path inside the fresh data folder, so connecting to the session bus
  // fails.
  ScopedEnv env("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (data / "no-bus").string());
  LoopbackHttpServer service;
  ASSERT_TRUE(service.ok());
  const std::string log_name = "packets_20250601_140000.txt";
  // The registration's reply names the upload path, and the file name is added to it: /up/ becomes
  // the address of the PUT route below.
  service.route("POST", "/api/dev-logs",
                ScriptedReply::with(200, R"({"code":"R-7","uploadPath":"/up/"})"));
  service.route("PUT", "/up/" + log_name, ScriptedReply::with(200));
  // The links hold a fixed base here because they are merely repeated in the reply.
  service.route("POST", "/api/device/code",
                ScriptedReply::with(200, device_grant("http://127.0.0.1")));
  // The sign-in itself succeeds at the service, so the failure reported later comes from storing
  // the token.
  service.route("POST", "/api/device/token",
                ScriptedReply::with(200, R"({"access_token":"kv_not_kept"})"));
  env.set("KORVANE_API", service.base_url());
  // Content that is no sealed token. Without a keyring the program cannot tell that, so it has to
  // keep the file.
  write_file(data / "credentials.dat", "x\n");
  write_file(
      data / log_name,
      packet_log_text({{1'748'754'000'000, "Client:7777", frame_of(player_spawn(1286, "Bob"))}}));
  save_fight(data);

  // The sign-in's poll is a blocking job: the session ends once it has answered.
  const ToolRun run = invoke_file(data,
                                  "account_status\n"
                                  "send_logs_to_dev\n"
                                  "upload_fight {\"fightId\":\"" +
                                      std::string(kFightId) +
                                      "\"}\n"
                                      "account_begin_link\n");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // One line per command in the order sent, then the event. The refused upload answers with
  // rejected instead of reply, and the process still exits with 0. Starting the sign-in succeeds,
  // and its failure arrives later as the account-changed event.
  EXPECT_EQ(run.out,
            "{\"reply\":null}\n"
            "{\"reply\":{\"code\":\"R-7\",\"files\":1}}\n"
            "{\"rejected\":\"" +
                std::string(account::kUploadSignInText) + "\"}\n" +
                link_start_reply("http://127.0.0.1") +
                "\n"
                "{\"event\":\"account-changed\",\"to\":\"*\",\"payload\":{\"connected\":"
                "false,\"error\":\"signed in, but the token could not be stored "
                "securely\"}}\n");
  // Neither the status call nor the failed sign-in may replace or remove the old file.
  EXPECT_EQ(read_file(data / "credentials.dat"), "x\n");
  const std::string cannot_read =
      (data / "credentials.dat").string() + " cannot be read now: the keyring cannot be reached";
  EXPECT_NE(run.err.find(cannot_read), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Could not encrypt the account token; refusing to store it"),
            std::string::npos)
      << run.err;

  const auto registrations = service.requests_to("POST", "/api/dev-logs");
  // Fatal, because the next line indexes the list.
  ASSERT_EQ(registrations.size(), 1u);
  EXPECT_EQ(header(registrations[0], "authorization"), nullptr);
  EXPECT_EQ(service.requests_to("PUT", "/up/" + log_name).size(), 1u);
  // With no readable token, the program must not ask for the account or send the fight at all,
  // rather than send them and be refused.
  EXPECT_TRUE(service.requests_to("GET", "/api/me").empty());
  EXPECT_TRUE(service.requests_to("POST", "/api/logs").empty());
  EXPECT_EQ(service.requests_to("POST", "/api/device/token").size(), 1u);
}

// Shared set-up for tests with a working keyring: an account server of their own, the environment
// that points to it and an empty data folder. The Secret Service session is shared between the
// tests, while these members are new for each one.
class KvtoolInvokeKeyring : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    // A skip or a fatal failure in SetUp keeps the test body from running, so the bodies can rely
    // on the keyring and the server.
    if (SecretServiceSession::shared(why) == nullptr) GTEST_SKIP() << "no Secret Service: " << why;
    ASSERT_TRUE(service.ok());
    env.set("KORVANE_API", service.base_url());
  }

  LoopbackHttpServer service;
  ScopedEnv env;
  TempDir data;
};

// A token file that does not open for this user is removed, and the status is signed out.
TEST_F(KvtoolInvokeKeyring, AnUnreadableTokenFileIsRemoved) {
  // The same content that the test without a keyring expects to be kept. Here the keyring answers,
  // so the file is known to be useless and is removed.
  write_file(data / "credentials.dat", "x\n");
  const ToolRun run = invoke_file(data, "account_status\naccount_status_cached\n");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "{\"reply\":null}\n{\"reply\":null}\n");
  EXPECT_FALSE(fs::exists(data / "credentials.dat"));
  EXPECT_NE(run.err.find((data / "credentials.dat").string() +
                         " could not be decrypted for this user; removing it"),
            std::string::npos)
      << run.err;
  // With no token left, both status commands answer without a single request.
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(KvtoolInvokeKeyring, SignInStoresTheSealedTokenAndTheStatusAnswersTheAccount) {
  // The routes must be in place before the session sends its first command. This test uses the
  // server's real base address in the links.
  service.route("POST", "/api/device/code",
                ScriptedReply::with(200, device_grant(service.base_url())));
  service.route("POST", "/api/device/token",
                ScriptedReply::with(200, R"({"access_token":"kv_signed_in_token"})"));
  service.route(
      "GET", "/api/me",
      ScriptedReply::with(
          200, R"({"displayName":"Tester","supporter":true,"scopes":["fights:upload"]})"));

  // A session rather than an input file, because the token file has to be read while the program
  // is still running.
  KvtoolSession session({"--data", data.path().string(), "--off", "tick"});
  ASSERT_TRUE(session.started());
  session.send("account_begin_link");
  EXPECT_EQ(session.next_line(), link_start_reply(service.base_url()));
  // The sign-in goes on after its reply, so success comes as a second line. Waiting for it also
  // ensures that the token file is written before it is read below.
  const auto changed = session.next_line();
  EXPECT_EQ(changed,
            "{\"event\":\"account-changed\",\"to\":\"*\",\"payload\":{\"connected\":true}}")
      << session.err();
  const std::string sealed = read_file(data / "credentials.dat");
  EXPECT_FALSE(sealed.empty());
  // The token's plain text must not occur in the stored file.
  EXPECT_EQ(sealed.find("kv_signed_in_token"), std::string::npos);

  const std::string account =
      R"({"displayName":"Tester","supporter":true,"scopes":["fights:upload"]})";
  session.send("account_status");
  EXPECT_EQ(session.next_line(), "{\"reply\":" + account + "}");
  session.send("account_status_cached");
  EXPECT_EQ(session.next_line(), "{\"reply\":" + account + "}");
  EXPECT_EQ(session.finish(), 0) << session.err();

  const auto asked = service.requests_to("GET", "/api/me");
  // Two status commands were answered with the account, yet the service was asked once: the cached
  // command repeats the earlier answer.
  ASSERT_EQ(asked.size(), 1u);
  ASSERT_NE(header(asked[0], "authorization"), nullptr);
  EXPECT_EQ(*header(asked[0], "authorization"), "Bearer kv_signed_in_token");
  EXPECT_EQ(service.requests_to("POST", "/api/device/token").size(), 1u);
  // The token is never written to the log.
  EXPECT_EQ(session.err().find("kv_signed_in_token"), std::string::npos);
}

// A saved fight whose automatic upload is due again is uploaded by the fight recorder, whose
// pause the session shortens; the pages hear of it and the share state keeps the address.
TEST_F(KvtoolInvokeKeyring, TheRecorderUploadsADueFightOfTheHistory) {
  const std::string url = service.base_url() + "/f/kv1";
  service.route("POST", "/api/logs",
                ScriptedReply::with(
                    200, R"({"url":")" + url + R"(","visibility":"unlisted","duplicate":false})"));
  // The token is stored from the test's own process through the same keyring, so the program can
  // open it. This must happen before the session starts, as must the fight, slice and settings
  // below.
  ASSERT_TRUE(account::TokenStore(data.path(), platform::secret_service_key_store())
                  .store_account_token("kv_upload_token"));
  save_fight(data);
  fs::create_directories(data / "slices");
  share::SliceMeta waiting;
  // One attempt has been made and the next is allowed from time 0, which has long passed, so the
  // upload is due at once.
  waiting.auto_attempts = 1;
  waiting.retry_at_ms = 0;
  share::write_slice_meta(data.path(), kFightId, waiting);
  // Plain text is enough despite the .gz name: the bytes are sent as they are stored, in base64.
  const std::string slice = "stored slice bytes";
  write_file(data / "slices" / (std::string(kFightId) + ".kvrx.gz"), slice);
  // The setting's value is the string "true", not a JSON boolean.
  write_file(data / "settings.json", R"({"dpsMeter.autoUpload": "true"})");

  KvtoolSession session(
      {"--data", data.path().string(), "--off", "tick", "--recorder-interval", "20"});
  ASSERT_TRUE(session.started());
  // No command has been sent yet, so this first line can come only from the recorder's own work.
  const auto uploaded = session.next_line();
  EXPECT_EQ(uploaded, "{\"event\":\"fight-uploaded\",\"to\":\"*\",\"payload\":{\"fightId\":\"" +
                          std::string(kFightId) + "\",\"url\":\"" + url +
                          "\",\"visibility\":\"unlisted\"}}")
      << session.err();
  // Read as soon as the event arrives, so the address must already be saved when the pages are
  // told of it.
  EXPECT_EQ(share::read_slice_meta(data.path(), kFightId).url, url);
  session.send("account_status_cached");
  // The stored token alone does not fill the cache: no account_status was asked in this session,
  // so the cached answer is null.
  EXPECT_EQ(session.next_line(), "{\"reply\":null}");
  EXPECT_EQ(session.finish(), 0) << session.err();

  const auto uploads = service.requests_to("POST", "/api/logs");
  // The recorder keeps running with its short pause until the session ends, so one request also
  // shows that an uploaded fight is not sent again.
  ASSERT_EQ(uploads.size(), 1u);
  ASSERT_NE(header(uploads[0], "authorization"), nullptr);
  EXPECT_EQ(*header(uploads[0], "authorization"), "Bearer kv_upload_token");
  const std::vector<std::uint8_t> bytes(slice.begin(), slice.end());
  // The quotes are part of the search text, so the slice field must hold exactly this base64 text
  // and nothing more.
  EXPECT_NE(uploads[0].body.find("\"slice\":\"" + account::base64_encode(bytes) + "\""),
            std::string::npos)
      << uploads[0].body;
  EXPECT_NE(session.err().find("Auto-uploaded " + std::string(kFightId) + " -> " + url),
            std::string::npos)
      << session.err();
}

}  // namespace
}  // namespace korvane::testing
