/*
 * Runs upload_fight_to_service with a real HTTP client against a loopback server that KORVANE_API
 * points to, so the tests see the exact bytes that leave the process. The upload needs a stored
 * account token, then takes the fight's slice from the data folder or from a rebuild callback,
 * adds the uploader from the fight's state file and the language from settings.json, and posts it
 * all as one JSON body. Tests set up those files first, script the reply, then compare the
 * outcome, the request and the state file left behind. The tests at the end call the body builder,
 * the base64 encoder and the language reader directly, without a server.
 */
#include "account/fight_upload.h"

#include <gtest/gtest.h>

#include <memory>

#include "account/service_address.h"
#include "net/curl_http_client.h"
#include "net/http_client_settings.h"
#include "share/share_paths.h"
#include "support/fake_key_store.h"
#include "support/hostile_files.h"
#include "support/loopback_http_server.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace korvane::account {
namespace {

using testing::LoopbackHttpServer;
using testing::ScopedEnv;
using testing::ScriptedReply;
using testing::TempDir;
using testing::write_file;

// Actor 7 is listed twice, as "A" and later as "C"; the uploaded names hold one entry per id and
// the last nickname wins, so bodies show "7":"C". The quoted nickname makes the plain fixture need
// JSON escapes too. The id has to match the file names the tests use under slices.
records::FightRecord fixture_fight() {
  records::FightRecord record;
  record.id = "1700000000000-77";
  record.start_time_ms = 1700000000000;
  record.duration_ms = 90'000;
  for (const auto& [id, name] :
       std::vector<std::pair<int, std::string>>{{7, "A"}, {-5, "B"}, {7, "C"}, {10, "\"Q\""}}) {
    records::DetailsActorSummary actor;
    actor.actor_id = id;
    actor.nickname = name;
    record.actors.push_back(actor);
  }
  return record;
}

// Each test gets its own server, data folder and token store. The fake key store lets tokens be
// sealed without a keyring on the machine.
class FightUploadTest : public ::testing::Test {
 protected:
  FightUploadTest()
      : env("KORVANE_API", server.base_url()),
        tokens(dir.path(), std::make_shared<testing::FakeKeyStore>(), "bluefin.keyring.q8"),
        http(net::make_http_client(net::service_client_settings())) {
    // Pins the offset to 0, so a body does not depend on the zone of the machine; a test that
    // needs another zone sets TZ again.
    env.set("TZ", "UTC0");
    // Stored slices and the state files both live in this folder, so it has to be there before
    // either is written.
    std::filesystem::create_directories(dir.path() / "slices");
  }
  // Tests that store a slice pass no rebuilder, as it is not needed then; tests of a missing slice
  // hand in their own.
  FightUploadServices services(SliceRebuilder rebuild = {}) {
    return {*http, tokens, dir.path(), share_state_files_on_disk(), std::move(rebuild)};
  }
  // A failed ASSERT leaves only this helper, not the calling test, which would then go on without
  // a token and report the sign-in failure.
  void sign_in() { ASSERT_TRUE(tokens.store_account_token("kv_tok")); }
  // Writes the bytes as they are under the .gz name. Nothing is compressed here, and the upload
  // does not check it, so any text can serve as a slice.
  void store_slice(std::string_view bytes) {
    write_file(dir / "slices/1700000000000-77.kvrx.gz", bytes);
  }
  // Reads through the same file functions the upload is given, so a test compares what a later
  // upload would find.
  share::SliceMeta meta() const {
    return share_state_files_on_disk().read(dir.path(), "1700000000000-77");
  }

  // Members are built in this order, and the order matters: env needs the address of the running
  // server, and tokens needs the folder.
  LoopbackHttpServer server;
  ScopedEnv env;
  TempDir dir;
  TokenStore tokens;
  std::shared_ptr<net::HttpClient> http;
};

// Gives null for a success. The pointer goes into the outcome itself, so it is valid only as long
// as that outcome lives.
const UploadFailure* failure_of(const std::variant<share::UploadResult, UploadFailure>& outcome) {
  return std::get_if<UploadFailure>(&outcome);
}

TEST_F(FightUploadTest, TheBodyIsSevenSortedMembersWithTheStoredSliceAsItIsOnDisk) {
  sign_in();
  // The two gzip magic bytes followed by plain text: a decoder would reject it, so a matching body
  // shows that stored bytes are sent without being unpacked or packed again.
  store_slice("\x1f\x8b not really gzip");
  // State from before the upload. The uploader goes into the body, while the attempt count and the
  // retry time must still be there after a success.
  share::SliceMeta start;
  start.uploader_actor_id = -5;
  start.auto_attempts = 2;
  start.retry_at_ms = 99;
  share_state_files_on_disk().write(dir.path(), "1700000000000-77", start);
  write_file(dir / "settings.json", R"({"dpsMeter.language":"ko","dpsMeter.autoUpload":"true"})");
  // POSIX zone texts count hours west of UTC, so KST-9 is nine hours east: 9 * 60 = 540 minutes.
  env.set("TZ", "KST-9");
  // The duplicate flag goes into the result but not into the state file, and the unknown "extra"
  // member must not spoil the reply.
  server.route("POST", "/api/logs",
               ScriptedReply::with(200, R"({"url":"https://k.test/f/1","visibility":"unlisted",)"
                                        R"("duplicate":true,"extra":[1]})"));

  const auto outcome = upload_fight_to_service(services(), fixture_fight());
  ASSERT_FALSE(failure_of(outcome)) << failure_of(outcome)->message;
  EXPECT_EQ(std::get<share::UploadResult>(outcome),
            (share::UploadResult{"https://k.test/f/1", "unlisted", true}));

  const auto sent = server.requests_to("POST", "/api/logs");
  ASSERT_EQ(sent.size(), 1u);
  // Compared as one text, so member order counts. Keys are sorted as text, not as numbers, which
  // puts "10" before "7". In the slice, bytes 1F 8B 20 become "H4sg".
  EXPECT_EQ(sent[0].body,
            R"({"appVersion":"2.0.44","fightStartMs":1700000000000,)"
            R"("names":{"-5":"B","10":"\"Q\"","7":"C"},"slice":"H4sgbm90IHJlYWxseSBnemlw",)"
            R"("uiLanguage":"ko","uploaderActorId":-5,"utcOffsetMinutes":540})");
  // A fatal check, because the next line dereferences the pointer.
  ASSERT_NE(sent[0].header("authorization"), nullptr);
  EXPECT_EQ(*sent[0].header("authorization"), "Bearer kv_tok");
  EXPECT_EQ(*sent[0].header("content-type"), "application/json");

  // Only the address and the visibility change; everything else stays as it was before the upload.
  share::SliceMeta expected = start;
  expected.url = "https://k.test/f/1";
  expected.visibility = "unlisted";
  EXPECT_EQ(meta(), expected);
}

TEST(ShareStateFilesOnDisk, RefusedFilesReadAsTheDefaultRecord) {
  // A flag that differs from the default, so a file that was read cannot be mistaken for one that
  // was refused.
  share::SliceMeta gave_up;
  gave_up.gave_up = true;
  testing::expect_refusals({
      .relative = "slices/1700000000000-77.json",
      .cap = share::kMaxShareStateBytes,
      .good_bytes = R"({"gaveUp":true})",
      .target = kAccountTarget,
      .read =
          [](const std::filesystem::path& folder) {
            return share::to_compact_json(
                share_state_files_on_disk().read(folder, "1700000000000-77"));
          },
      .good = share::to_compact_json(gave_up),
      .refused = [](testing::FileKind) { return share::to_compact_json(share::SliceMeta{}); },
  });
}

// The text of one member of the last upload's JSON body, or what the upload failed with.
std::string sent_member(const LoopbackHttpServer& server,
                        const std::variant<share::UploadResult, UploadFailure>& outcome,
                        std::string_view key) {
  // Returning the failure text in place of the member lets one string comparison cover both a sent
  // value and a refused upload.
  if (const UploadFailure* failure = failure_of(outcome)) return failure->message;
  // The server keeps the requests of earlier uploads as well, so only the last one belongs to this
  // outcome.
  const std::string body = server.requests_to("POST", "/api/logs").back().body;
  // The opening quote of the value is part of the search, so only text members are found; a number
  // or null ends as "(no key)".
  const std::string start = "\"" + std::string(key) + "\":\"";
  const std::size_t from = body.find(start);
  if (from == std::string::npos) return "(no " + std::string(key) + ")";
  const std::size_t value = from + start.size();
  // The value ends at the next quote, with no regard for escapes. That is enough for base64 and
  // language codes, but not for nicknames.
  return body.substr(value, body.find('"', value) - value);
}

// A stored slice that is not a regular file or is above its cap is refused (named at WARN), so
// the fight goes as one without a stored slice; the same for the settings file the interface
// language is read from.
TEST_F(FightUploadTest, RefusedStoredSlicesAndSettingsAreNotRead) {
  sign_in();
  server.route("POST", "/api/logs", ScriptedReply::with(200, R"({"url":"u"})"));
  const auto upload = [&](const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder / "slices");
    // The rebuild always fails, so a refused slice cannot be replaced and the upload must end with
    // kNoPacketsSavedText.
    FightUploadServices with_folder =
        services([](const records::FightRecord&, const std::filesystem::path&) {
          return std::variant<std::vector<std::uint8_t>, std::string>(std::string("no logs"));
        });
    // Only the data folder is swapped. The token store stays on the fixture's folder, so the
    // upload is still signed in.
    with_folder.data_dir = folder;
    return upload_fight_to_service(with_folder, fixture_fight());
  };
  testing::expect_refusals({
      .relative = "slices/1700000000000-77.kvrx.gz",
      .cap = share::kMaxStoredSliceBytes,
      .good_bytes = "stored",
      .target = kAccountTarget,
      .read =
          [&](const std::filesystem::path& folder) {
            return sent_member(server, upload(folder), "slice");
          },
      .good = "c3RvcmVk",
      .refused = [](testing::FileKind) { return std::string(kNoPacketsSavedText); },
  });
  // The cap is 4 << 20 = 4194304 bytes. A refused settings file does not stop the upload; it only
  // leaves the language empty.
  testing::expect_refusals({
      .relative = "settings.json",
      .cap = 4u << 20,
      .good_bytes = R"({"dpsMeter.language":"ko"})",
      .target = kAccountTarget,
      .read =
          [&](const std::filesystem::path& folder) {
            std::filesystem::create_directories(folder / "slices");
            // A good slice is needed here, or the upload would fail before a body with a language
            // is sent.
            testing::write_file(folder / "slices" / "1700000000000-77.kvrx.gz", "stored");
            return sent_member(server, upload(folder), "uiLanguage");
          },
      .good = "ko",
      .refused = [](testing::FileKind) { return std::string(); },
  });
}

TEST_F(FightUploadTest, DefaultsForNoActorsNoUploaderNoLanguageAndAnEmptySlice) {
  sign_in();
  // An empty file still counts as a stored slice: it is sent as "" and no rebuild is asked for.
  store_slice("");
  server.route("POST", "/api/logs", ScriptedReply::with(200, R"({"url":"u"})"));
  records::FightRecord record = fixture_fight();
  record.actors.clear();
  const auto outcome = upload_fight_to_service(services(), record);
  ASSERT_FALSE(failure_of(outcome));
  EXPECT_EQ(server.requests_to("POST", "/api/logs").at(0).body,
            R"({"appVersion":"2.0.44","fightStartMs":1700000000000,"names":{},"slice":"",)"
            R"("uiLanguage":"","uploaderActorId":null,"utcOffsetMinutes":0})");
  EXPECT_EQ(meta().url, "u");
  // A reply without a visibility is still a success and is recorded as empty text.
  EXPECT_EQ(meta().visibility, "");
}

TEST_F(FightUploadTest, TheOffsetFollowsTheLocalZone) {
  // The sign is turned round from the zone text: NPT-5:45 gives 5 * 60 + 45 = 345, and NST3:30
  // gives -(3 * 60 + 30) = -210. The part hours catch code that counts whole hours only.
  const std::pair<const char*, int> zones[] = {
      {"KST-9", 540}, {"NPT-5:45", 345}, {"NST3:30", -210}, {"UTC0", 0}};
  for (const auto& [zone, minutes] : zones) {
    // Set anew in each pass, so the offset has to be worked out from the current TZ at every call.
    ScopedEnv tz("TZ", zone);
    EXPECT_EQ(local_utc_offset_minutes(), minutes) << zone;
  }
}

TEST_F(FightUploadTest, EachStatusMapsToItsMessageAndRetry) {
  sign_in();
  store_slice("s");
  const std::string host = account_service_name();
  struct Case {
    int status;
    std::string body;
    std::string message;
    bool retryable;
  };
  // A 200 without a usable address may be tried again, as may 408, 429 and the 5xx cases; the
  // other 4xx cases are final. 401, 429 and a missing scope have fixed texts that win over the
  // server's message. Otherwise a "message" that is a string is shown, even an empty one, and
  // without one the status line is used, as for {"message":5}.
  const std::vector<Case> cases = {
      {200, "", "Unexpected reply from " + host + ".", true},
      {200, "{}", "Unexpected reply from " + host + ".", true},
      {200, "not json", "Unexpected reply from " + host + ".", true},
      {401, R"({"message":"nope"})",
       "Your sign-in has expired. Connect your account again in Settings.", false},
      {403, R"({"error":"insufficient_scope","message":"m"})", insufficient_scope_message(), false},
      {403, R"({"message":"Banned."})", "Banned.", false},
      {403, "", "Upload failed (403 Forbidden).", false},
      {429, R"({"message":"m"})", "Too many uploads in the last hour. Try again later.", true},
      {408, "", "Upload failed (408 Request Timeout).", true},
      {503, R"({"message":"Down for repairs"})", "Down for repairs", true},
      {500, R"({"message":""})", "", true},
      {404, "", "Upload failed (404 Not Found).", false},
      {400, R"({"message":5})", "Upload failed (400 Bad Request).", false},
      {599, "", "Upload failed (599 <unknown status code>).", true},
  };
  for (const Case& c : cases) {
    server.route("POST", "/api/logs", ScriptedReply::with(c.status, c.body));
    const auto outcome = upload_fight_to_service(services(), fixture_fight());
    const UploadFailure* failure = failure_of(outcome);
    ASSERT_NE(failure, nullptr) << c.status << " " << c.body;
    EXPECT_EQ(*failure, (UploadFailure{c.message, c.retryable})) << c.status << " " << c.body;
    // A failed upload writes no attempt count or retry time, so that bookkeeping is left to the
    // caller.
    EXPECT_EQ(meta(), share::SliceMeta{}) << c.status;
  }
  EXPECT_TRUE(tokens.load_account_token().has_value());  // a 401 keeps the token
}

TEST_F(FightUploadTest, FailuresBeforeAndWithoutAReply) {
  const std::string host = account_service_name();
  // No token: nothing read, nothing sent.
  int rebuilds = 0;
  // Counts its calls, so the test can tell whether the upload got as far as looking for packets.
  const SliceRebuilder counting =
      [&](const records::FightRecord&,
          const std::filesystem::path&) -> std::variant<std::vector<std::uint8_t>, std::string> {
    ++rebuilds;
    return std::string("No packet capture covers this fight.");
  };
  EXPECT_EQ(*failure_of(upload_fight_to_service(services(counting), fixture_fight())),
            (UploadFailure{std::string(kUploadSignInText), false}));
  // The token is checked first; signed out, the upload must not start a rebuild.
  EXPECT_EQ(rebuilds, 0);

  sign_in();
  // No stored slice and the rebuild fails: the fixed text, never the rebuild's own.
  EXPECT_EQ(*failure_of(upload_fight_to_service(services(counting), fixture_fight())),
            (UploadFailure{std::string(kNoPacketsSavedText), false}));
  EXPECT_EQ(rebuilds, 1);
  EXPECT_TRUE(server.requests().empty());

  // No reply: retryable, and the built-in host is named even though KORVANE_API points here.
  store_slice("s");
  // Hides the fixture's address until the end of the test. Nothing is expected to listen on this
  // port, so the connection fails without any HTTP status.
  ScopedEnv closed("KORVANE_API", "http://127.0.0.1:9");
  // Copied out, because the outcome the pointer goes into is a temporary that ends with this
  // statement.
  const UploadFailure unreachable =
      *failure_of(upload_fight_to_service(services(), fixture_fight()));
  EXPECT_TRUE(unreachable.retryable);
  EXPECT_TRUE(unreachable.message.starts_with("Could not reach " + host + ": "))
      << unreachable.message;
  // The transport's own reason has to follow the prefix; its wording is not fixed here.
  EXPECT_GT(unreachable.message.size(), ("Could not reach " + host + ": ").size());
}

TEST_F(FightUploadTest, AMissingSliceIsRebuiltCompressedAndNotStored) {
  sign_in();
  // An array with the address as its element is accepted too, not only an object with a url
  // member.
  server.route("POST", "/api/logs", ScriptedReply::with(200, R"(["https://k.test/f/2"])"));
  const SliceRebuilder rebuild =
      [](const records::FightRecord& record,
         const std::filesystem::path&) -> std::variant<std::vector<std::uint8_t>, std::string> {
    EXPECT_EQ(record.id, "1700000000000-77");
    // Raw bytes, not gzip: the upload compresses a rebuilt slice itself, unlike a stored one.
    return std::vector<std::uint8_t>{'K', 'V', 'R', 'X'};
  };
  const auto outcome = upload_fight_to_service(services(rebuild), fixture_fight());
  ASSERT_FALSE(failure_of(outcome));
  const std::string body = server.requests_to("POST", "/api/logs").at(0).body;
  // Base64 of the fixed gzip header 1F 8B 08 00 00 00 00 00 02 FF.
  EXPECT_NE(body.find(R"("slice":"H4sIAAAAAAAC/)"), std::string::npos) << body;
  // The rebuilt slice serves this upload alone, yet the address is still recorded in the state
  // file.
  EXPECT_FALSE(std::filesystem::exists(dir / "slices/1700000000000-77.kvrx.gz"));
  EXPECT_EQ(meta().url, "https://k.test/f/2");
}

// The body's exact text where every text needs escapes and every number is at its bound.
TEST(FightUploadBody, EscapedTextsAndNumbersAtTheirBounds) {
  records::FightRecord record;
  // Written as a subtraction because 9223372036854775808 does not fit a signed 64-bit literal,
  // even with a minus in front. The int bounds below follow the same pattern.
  record.start_time_ms = -9223372036854775807 - 1;
  for (const auto& [id, name] : std::vector<std::pair<int, std::string>>{
           {2147483647, "a\\b"}, {-2147483647 - 1, "\x01\n\t\x1f"}, {0, "\xed\x95\x9c \"x\""}}) {
    records::DetailsActorSummary actor;
    actor.actor_id = id;
    actor.nickname = name;
    record.actors.push_back(actor);
  }
  share::SliceMeta meta;
  meta.uploader_actor_id = -2147483647 - 1;
  const std::vector<std::uint8_t> slice = {0xff, 0x00, 0x10, 0xfb};
  // Control characters are escaped, while 0x7F and the Korean letter go out as raw bytes. Those
  // bytes stand in ordinary literals since a raw string would not decode \x. The slice FF 00 10 FB
  // gives "/wAQ", then "+w==" for the single byte left over.
  EXPECT_EQ(fight_upload_body(record, slice, meta, "ko\"\\\x7f", -720),
            R"({"appVersion":"2.0.44","fightStartMs":-9223372036854775808,)"
            R"("names":{"-2147483648":"\u0001\n\t\u001f","0":")"
            "\xed\x95\x9c"
            R"( \"x\"","2147483647":"a\\b"},"slice":"/wAQ+w==",)"
            "\"uiLanguage\":\"ko\\\"\\\\\x7f\",\"uploaderActorId\":-2147483648,"
            R"("utcOffsetMinutes":-720})");
}

TEST(Base64, StandardAlphabetPaddedPerGroupOfThree) {
  // One, two and three bytes cover each padding length: "f" is 0x66, split into 25 and 32, so "Zg"
  // and two pads. FB FF BF gives the values 62 63 62 63, the two characters that differ in the URL
  // alphabet.
  const std::pair<std::string, std::string> cases[] = {{"", ""},
                                                       {"f", "Zg=="},
                                                       {"fo", "Zm8="},
                                                       {"foo", "Zm9v"},
                                                       {"foob", "Zm9vYg=="},
                                                       {"\xfb\xff\xbf", "+/+/"},
                                                       {"foobar", "Zm9vYmFy"}};
  for (const auto& [raw, encoded] : cases) {
    const std::vector<std::uint8_t> bytes(raw.begin(), raw.end());
    EXPECT_EQ(base64_encode(bytes), encoded) << raw;
  }
}

TEST(UiLanguage, OnlyAnObjectOfStringsGivesTheStoredLanguage) {
  // One value that is not a string spoils the whole file: with "x":1 beside it, even a good
  // language is dropped.
  const std::pair<const char*, std::string> cases[] = {
      {R"({"dpsMeter.language":"de"})", "de"},
      {R"({"dpsMeter.theme":"dark"})", ""},
      {R"({"dpsMeter.language":"de","x":1})", ""},
      {R"(["de"])", ""},
      {"{", ""},
  };
  for (const auto& [text, language] : cases) {
    TempDir dir;
    write_file(dir / "settings.json", text);
    EXPECT_EQ(read_ui_language(dir.path()), language) << text;
  }
  TempDir none;
  // A folder without a settings file reads as no language, not as an error.
  EXPECT_EQ(read_ui_language(none.path()), "");
}

}  // namespace
}  // namespace korvane::account
