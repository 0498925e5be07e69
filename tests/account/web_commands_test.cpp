/*
 * Checks that the account commands turn their outcome, good or bad, into a CommandReply: JSON text
 * on success or a rejection message. The commands take their outside work as arguments (an HTTP
 * client, an uploader, a previewer, a scanner, an opener), so the tests pass in small lambdas or a
 * client aimed at a loopback server and see both what came back and whether the work was reached.
 * Bad input is stopped before that work starts, and an exception thrown in a preview or a scan
 * comes back as a rejection.
 */
#include "account/web_commands.h"

#include <gtest/gtest.h>

#include "net/curl_http_client.h"
#include "support/fake_key_store.h"
#include "support/loopback_http_server.h"
#include "support/temp_dir.h"

namespace korvane::account {
namespace {

using testing::LoopbackHttpServer;
using testing::TempDir;

TEST(FetchUrl, OnlyAbsoluteWebAddressesAreFetched) {
  LoopbackHttpServer server;
  ASSERT_TRUE(server.ok());
  auto http = net::make_http_client(net::web_fetch_client_settings());
  const std::string port = std::to_string(server.port());
  // The ftp and the scheme-less address carry the live server's port, so a request that slipped
  // through to it would show in its log below.
  for (const std::string& url :
       {"ftp://127.0.0.1:" + port + "/latest.json", std::string("file:///etc/passwd"),
        std::string("/latest-v2.json"), std::string("latest-v2.json"), std::string(""),
        "127.0.0.1:" + port + "/x"}) {
    const CommandReply reply = fetch_url(url, *http);
    EXPECT_FALSE(reply.ok()) << url;
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST(FetchUrl, TheBodyIsTheReplyWhateverTheStatus) {
  LoopbackHttpServer server;
  ASSERT_TRUE(server.ok());
  auto http = net::make_http_client(net::web_fetch_client_settings());
  server.route("GET", "/latest-v2.json",
               testing::ScriptedReply::with(200, R"({"version":"2.1.0"})"));
  server.route("GET", "/gone", testing::ScriptedReply::with(404, "<p>Not \xff here</p>"));
  // The body is wrapped as one JSON string, not passed on as an object, so its quotes are escaped.
  EXPECT_EQ(fetch_url(server.base_url() + "/latest-v2.json", *http).json,
            R"("{\"version\":\"2.1.0\"}")");
  const CommandReply missing = fetch_url(server.base_url() + "/gone", *http);
  ASSERT_TRUE(missing.ok());
  // The byte 0xFF cannot occur in UTF-8, so it is replaced by U+FFFD, the three bytes EF BF BD, to
  // keep the JSON text valid.
  EXPECT_EQ(missing.json, "\"<p>Not \xEF\xBF\xBD here</p>\"");
  EXPECT_EQ(server.requests()[0].header("authorization"), nullptr);
  // Getting no answer at all is the failure case, in contrast to the 404 above: nothing is
  // expected to listen on port 1.
  const CommandReply down = fetch_url("http://127.0.0.1:1/x", *http);
  EXPECT_FALSE(down.ok());
  EXPECT_FALSE(down.rejection->empty());
}

class FightCommandsTest : public ::testing::Test {
 protected:
  // Declared first because members are initialised in this order and history opens data.path().
  TempDir data;
  std::unique_ptr<history::FightHistory> history = history::open_fight_history(data.path());
  int uploads = 0;
  // This uploader succeeds on every call, so a rejection from upload_fight must arise before the
  // upload; the count shows whether it was reached.
  FightUploader uploader =
      [this](const records::FightRecord&) -> std::variant<share::UploadResult, UploadFailure> {
    ++uploads;
    return share::UploadResult{"https://share.test/f/1", "private", false};
  };
  int previews = 0;
  SharePreviewer previewer =
      [this](const records::FightRecord&,
             const std::filesystem::path&) -> std::variant<share::SharePreviewReport, std::string> {
    ++previews;
    return std::string("no packet log covers this fight");
  };
};

TEST_F(FightCommandsTest, BadFightIdsAreRefusedBeforeAnyRead) {
  // A file the bad ids could reach if they were used as names.
  testing::write_file(data.path() / "secret.json", "{}");
  // Empty, dot names, both kinds of slash, a drive-style colon and an absolute path: none of them
  // is one plain file name.
  for (const std::string id : {"", "..", ".", "../secret", "a/b", "a\\b", "c:x", "/etc/passwd"}) {
    SCOPED_TRACE(id);
    const CommandReply upload = upload_fight(*history, id, uploader);
    ASSERT_FALSE(upload.ok());
    EXPECT_EQ(*upload.rejection, invalid_fight_id_text(id));
    const CommandReply preview = preview_share(*history, id, data.path(), previewer);
    ASSERT_FALSE(preview.ok());
    EXPECT_EQ(*preview.rejection, invalid_fight_id_text(id));
  }
  EXPECT_EQ(uploads, 0);
  EXPECT_EQ(previews, 0);
}

TEST_F(FightCommandsTest, AMissingFightIsAReadError) {
  // This id is well formed, so it passes the id check and fails at the read; the test compares
  // just the prefix, not the detail after it.
  const CommandReply upload = upload_fight(*history, "auto_1_2", uploader);
  ASSERT_FALSE(upload.ok());
  EXPECT_TRUE(upload.rejection->starts_with("Read error: ")) << *upload.rejection;
  const CommandReply preview = preview_share(*history, "auto_1_2", data.path(), previewer);
  ASSERT_FALSE(preview.ok());
  EXPECT_TRUE(preview.rejection->starts_with("Read error: "));
  EXPECT_EQ(uploads + previews, 0);
}

TEST_F(FightCommandsTest, SavedFightsReachTheUploaderAndThePreview) {
  records::FightRecord record;
  record.id = "auto_7_1700000000000";
  record.boss_name = "Boss";
  // save_fight_file returns a value that tests false on success, hence the inverted check.
  ASSERT_FALSE(history->save_fight_file(record));
  const CommandReply upload = upload_fight(*history, record.id, uploader);
  ASSERT_TRUE(upload.ok()) << *upload.rejection;
  EXPECT_EQ(upload.json,
            R"({"url":"https://share.test/f/1","visibility":"private","duplicate":false})");
  const CommandReply preview = preview_share(*history, record.id, data.path(), previewer);
  EXPECT_EQ(preview.rejection, "no packet log covers this fight");

  // A thrown exception must not leave the command: its text comes back behind a prefix, whereas
  // the returned error above has none.
  const CommandReply crashed = preview_share(
      *history, record.id, data.path(),
      [](const records::FightRecord&,
         const std::filesystem::path&) -> std::variant<share::SharePreviewReport, std::string> {
        throw std::runtime_error("disk gone");
      });
  EXPECT_EQ(crashed.rejection, "preview task failed: disk gone");

  auto tokens = std::make_shared<TokenStore>(data.path(), std::make_shared<testing::FakeKeyStore>(),
                                             "bluefin.keyring.q8");
  // The same uploader answers differently once the token is stored, so it looks in the token store
  // at each call rather than when it is built.
  const FightUploader not_yet = upload_not_available(tokens);
  EXPECT_EQ(upload_fight(*history, record.id, not_yet).rejection,
            "Sign in under Settings → Korvane Account to upload fights.");
  ASSERT_TRUE(tokens->store_account_token("kv_t"));
  EXPECT_EQ(upload_fight(*history, record.id, not_yet).rejection,
            "Upload failed (501 Not Implemented).");
}

TEST(ShareStatus, TheScanBecomesOneObjectOfEntries) {
  TempDir data;
  std::filesystem::path scanned;
  const ShareScanner scan = [&](const std::filesystem::path& dir) {
    scanned = dir;
    // std::map keeps its keys sorted, which lets the whole text be compared. A missing url is
    // written as null, not left out, and the quotes inside the other one are escaped.
    return std::map<std::string, ShareStatusEntry>{{"abc", {true, std::nullopt}},
                                                   {"def", {false, "https://share.test/f/\"d\""}}};
  };
  const CommandReply reply = share_status(data.path(), scan);
  EXPECT_EQ(
      reply.json,
      R"({"abc":{"hasSlice":true,"url":null},"def":{"hasSlice":false,"url":"https://share.test/f/\"d\""}})");
  EXPECT_EQ(scanned, data.path());
  EXPECT_EQ(share_status(data.path(),
                         [](const std::filesystem::path&) {
                           return std::map<std::string, ShareStatusEntry>{};
                         })
                .json,
            "{}");
  EXPECT_EQ(
      share_status(data.path(),
                   [](const std::filesystem::path&) -> std::map<std::string, ShareStatusEntry> {
                     throw std::runtime_error("worker gone");
                   })
          .rejection,
      "share scan failed: worker gone");
}

TEST(OpenUrl, WebAndMailAddressesAndOnlyThePreviewFolder) {
  TempDir data;
  const std::filesystem::path preview = data.path() / "share-preview";
  std::filesystem::create_directories(preview / "inner");
  testing::write_file(preview / "f.kvrx", "x");
  std::filesystem::create_directories(data.path() / "elsewhere");
  std::filesystem::create_directory_symlink(preview, data.path() / "link-to-preview");
  // Differs from the allowed folder in case alone and leads elsewhere, so a check that ignored
  // case before following the link would let it through.
  std::filesystem::create_directory_symlink(data.path() / "elsewhere",
                                            data.path() / "Share-Preview");

  struct Case {
    std::string target;
    std::optional<std::string> opened;
  };
  const std::string q = "https://share.test/f?id=1&lang=en&x=%20";
  // A web target is handed on as written: & and %20 stay, and a space is accepted while a newline
  // is not. A folder is handed on resolved, so the trailing slash, the inner/.. form and the link
  // all give the same preview path.
  const std::vector<Case> cases = {
      {q, q},
      {"HTTPS://share.test/", "HTTPS://share.test/"},
      {"mailto:dev@korvane.test", "mailto:dev@korvane.test"},
      {"https://share.test/a b", "https://share.test/a b"},
      {"file:///etc/passwd", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"https://share.test/\nx", std::nullopt},
      {"word", std::nullopt},
      {"", std::nullopt},
      {"/etc", std::nullopt},
      {"/usr/bin/xterm", std::nullopt},
      {preview.string(), preview.string()},
      {preview.string() + "/", preview.string()},
      {(preview / "inner" / "..").string(), preview.string()},
      {(data.path() / "link-to-preview").string(), preview.string()},
      {(data.path() / "Share-Preview").string(), std::nullopt},  // another folder, by case only
      {(preview / "f.kvrx").string(), std::nullopt},
      {(preview / "inner").string(), std::nullopt},
      {data.path().string(), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    std::vector<std::string> opened;
    const CommandReply reply = open_url(
        c.target, data.path(), [&](const std::string& target) { opened.push_back(target); });
    // The reply is null whether or not anything was opened, so the recorded calls are what tells a
    // refusal from a success.
    EXPECT_EQ(reply.json, "null");
    if (c.opened) {
      EXPECT_EQ(opened, std::vector<std::string>{*c.opened});
    } else {
      EXPECT_TRUE(opened.empty());
    }
  }
}

}  // namespace
}  // namespace korvane::account
