/*
 * Tests sending packet logs to the developer: the newest logs are picked from a folder, registered
 * with one POST, and then uploaded one by one as gzip to a path the service chose. The fixture
 * supplies a loopback server, a data folder and a token store, and send() runs the whole chain on
 * them. Results are judged by the returned report or error text and by the requests the server
 * saw, including those that must not appear. The last tests call single steps directly: reading a
 * log file, building an upload address and wording a service error.
 */
#include "account/dev_logs.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>

#include "account/service_address.h"
#include "logging/packet_log.h"
#include "net/curl_http_client.h"
#include "net/http_client_settings.h"
#include "support/fake_key_store.h"
#include "support/hostile_files.h"
#include "support/log_capture.h"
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

// Unpacks in a single call into a buffer of 65,536 bytes, ample for the few letters these tests
// send. A larger text would not fit and would come back cut short.
std::string gunzip(const std::string& packed) {
  z_stream stream{};
  // In zlib 15 is the largest window, and adding 16 makes inflate expect a gzip header and trailer
  // instead of the zlib ones. A body in plain zlib format would therefore not unpack.
  inflateInit2(&stream, 15 + 16);
  std::string out(1 << 16, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  stream.avail_in = static_cast<uInt>(packed.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  inflate(&stream, Z_FINISH);
  // The buffer started at full size filled with zero bytes, so it is cut down to what inflate
  // really wrote before texts are compared.
  out.resize(stream.total_out);
  inflateEnd(&stream);
  return out;
}

class DevLogsTest : public ::testing::Test {
 protected:
  // The initializers depend on members declared earlier: env needs the running server's address,
  // and tokens needs the folder.
  DevLogsTest()
      : env("KORVANE_API", server.base_url()),
        tokens(dir.path(), std::make_shared<testing::FakeKeyStore>(), "bluefin.keyring.q8"),
        http(net::make_http_client(net::service_client_settings())) {}
  void log(const std::string& name, const std::string& text) { write_file(dir / name, text); }
  std::variant<DevLogsReport, std::string> send() {
    return send_logs_to_dev(dir.path(), tokens, *http);
  }
  // Gives a success a text of its own, so a comparison with an expected error fails readably
  // instead of throwing on the wrong alternative.
  std::string error_of(const std::variant<DevLogsReport, std::string>& outcome) {
    const auto* text = std::get_if<std::string>(&outcome);
    return text ? *text : "(no error)";
  }

  LoopbackHttpServer server;
  ScopedEnv env;
  TempDir dir;
  TokenStore tokens;
  std::shared_ptr<net::HttpClient> http;
};

TEST_F(DevLogsTest, NothingToSendMakesNoRequest) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> fill;
  };
  // A log counts only if it is a file, has at least one byte and matches the name pattern in exact
  // letter case. When none is left, the sending ends before the registration.
  const std::vector<Case> cases = {
      {"empty folder", [](const std::filesystem::path&) {}},
      {"only zero-byte logs",
       [](const std::filesystem::path& d) { write_file(d / "packets_20250101_000000.txt", ""); }},
      {"letter case differs",
       [](const std::filesystem::path& d) {
         write_file(d / "Packets_20250101_000000.txt", "x");
         write_file(d / "packets_20250101_000000.TXT", "x");
       }},
      {"a folder with a log's name",
       [](const std::filesystem::path& d) {
         std::filesystem::create_directories(d / "packets_20250101_000000.txt");
       }},
  };
  for (const Case& c : cases) {
    // A folder per row keeps the files of one row from turning up in the next.
    TempDir data;
    c.fill(data.path());
    const auto outcome = send_logs_to_dev(data.path(), tokens, *http);
    EXPECT_EQ(error_of(outcome), kNoPacketLogsText) << c.name;
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(DevLogsTest, TheThreeNewestAreRegisteredAndSentInOrderWithoutTheToken) {
  // The logs are one to five bytes long with a letter each, so both size and content tell them
  // apart. The expected order is EEEEE, DDDD, CCC: the later date first, then the log with the
  // suffix _2 ahead of its namesake. A and BB fall outside the three, and notes.txt does not
  // match.
  log("packets_20250101_100000.txt", "A");
  log("packets_20250101_110000.txt", "BB");
  log("packets_20250101_120000.txt", "CCC");
  log("packets_20250101_120000_2.txt", "DDDD");
  log("packets_20250102_000000.txt", "EEEEE");
  log("notes.txt", "x");
  ASSERT_TRUE(tokens.store_account_token("kv_dev"));
  server.route("POST", "/api/dev-logs",
               ScriptedReply::with(200, R"({"code":"R-17","uploadPath":"/api/dev-logs/R-17/"})"));
  // The service's path and the log's name are joined to form the upload address, here
  // /api/dev-logs/R-17/ followed by the name.
  for (const char* name : {"packets_20250102_000000.txt", "packets_20250101_120000_2.txt",
                           "packets_20250101_120000.txt"})
    server.route("PUT", std::string("/api/dev-logs/R-17/") + name, ScriptedReply::with(204));
  testing::LogCapture logs;

  const auto outcome = send();
  ASSERT_TRUE(std::holds_alternative<DevLogsReport>(outcome)) << error_of(outcome);
  EXPECT_EQ(std::get<DevLogsReport>(outcome), (DevLogsReport{"R-17", 3}));
  EXPECT_EQ(dev_logs_response(std::get<DevLogsReport>(outcome)), R"({"code":"R-17","files":3})");

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 4u);
  // The sizes are those of the logs before packing: EEEEE is registered as 5 although its upload
  // is a gzip stream of another length.
  EXPECT_EQ(requests[0].body,
            R"({"appVersion":"2.0.44","files":[{"name":"packets_20250102_000000.txt","size":5},)"
            R"({"name":"packets_20250101_120000_2.txt","size":4},)"
            R"({"name":"packets_20250101_120000.txt","size":3}]})");
  ASSERT_NE(requests[0].header("authorization"), nullptr);
  // Only the registration carries the bearer token. The uploads below must come without it, as
  // their path was picked by the reply.
  EXPECT_EQ(*requests[0].header("authorization"), "Bearer kv_dev");
  EXPECT_EQ(*requests[0].header("content-type"), "application/json");
  const char* expected[] = {"EEEEE", "DDDD", "CCC"};
  for (int i = 0; i < 3; ++i) {
    // Offset by one because the registration is the first request.
    const auto& put = requests[i + 1];
    EXPECT_EQ(put.method, "PUT");
    EXPECT_EQ(put.header("authorization"), nullptr);
    EXPECT_EQ(*put.header("content-type"), "application/gzip");
    EXPECT_EQ(gunzip(put.body), expected[i]);
  }
  EXPECT_TRUE(
      logs.contains(logging::Level::Info, "Sent 3 packet logs to the developer as report R-17"));
}

TEST_F(DevLogsTest, NamesAndCodesThatNeedEscapesAreWrittenEscaped) {
  log("packets_a\"b\\c\t.txt", "xy");
  log("packets_\x01\xed\x95\x9c.txt", "z");
  // Refusing the registration ends the sending there, leaving one request to inspect and no
  // uploads to script.
  server.route("POST", "/api/dev-logs", ScriptedReply::with(503));
  send();
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body,
            R"({"appVersion":"2.0.44","files":[{"name":"packets_a\"b\\c\t.txt","size":2},)"
            R"({"name":"packets_\u0001)"
            "\xed\x95\x9c"
            R"(.txt","size":1}]})");
  // The count is the largest unsigned 64-bit value; it must be printed in full, without a sign or
  // rounding.
  EXPECT_EQ(dev_logs_response({"R\"1\\\n", 18446744073709551615u}),
            R"({"code":"R\"1\\\n","files":18446744073709551615})");
}

TEST_F(DevLogsTest, WithoutATokenTheRegistrationGoesBare) {
  log("packets_20250101_100000.txt", "A");
  // The path is a prefix rather than a folder. Nothing is put between it and the name, so x- runs
  // straight into packets_.
  server.route("POST", "/api/dev-logs",
               ScriptedReply::with(200, R"({"code":"R1","uploadPath":"/up/x-"})"));
  server.route("PUT", "/up/x-packets_20250101_100000.txt", ScriptedReply::with(200));
  const auto outcome = send();
  ASSERT_TRUE(std::holds_alternative<DevLogsReport>(outcome)) << error_of(outcome);
  EXPECT_EQ(std::get<DevLogsReport>(outcome).files, 1u);
  EXPECT_EQ(server.requests().at(0).header("authorization"), nullptr);
}

TEST_F(DevLogsTest, RegistrationRepliesThatStopTheSending) {
  log("packets_20250101_100000.txt", "A");
  const std::string host = account_service_name();
  // A usable reply needs a code that is a non-empty string and an upload path. A refusal shows the
  // service's own message if the body has one, and otherwise the status.
  const std::pair<ScriptedReply, std::string> cases[] = {
      {ScriptedReply::with(200, R"({"code":5,"uploadPath":"/u/"})"),
       "Unexpected reply from " + host + "."},
      {ScriptedReply::with(200, R"({"code":"R"})"), "Unexpected reply from " + host + "."},
      {ScriptedReply::with(200, R"({"code":"","uploadPath":"/u/"})"),
       "Unexpected reply from " + host + "."},
      {ScriptedReply::with(403, R"({"message":"Reports are closed."})"), "Reports are closed."},
      {ScriptedReply::with(500, "<html>"), host + " answered 500 Internal Server Error."},
      // Upload paths that would move the logs elsewhere.
      {ScriptedReply::with(200, R"({"code":"R","uploadPath":".other-host/"})"),
       "Unexpected reply from " + host + "."},
      {ScriptedReply::with(200, R"({"code":"R","uploadPath":"@evil.test/"})"),
       "Unexpected reply from " + host + "."},
      {ScriptedReply::with(200, R"({"code":"R","uploadPath":"//evil.test/"})"),
       "Unexpected reply from " + host + "."},
      {ScriptedReply::with(200, R"({"code":"R","uploadPath":"/a/../../b/"})"),
       "Unexpected reply from " + host + "."},
      {ScriptedReply::with(200, R"({"code":"R","uploadPath":"/a?x="})"),
       "Unexpected reply from " + host + "."},
      {ScriptedReply::with(200, R"({"code":"R","uploadPath":"/a#"})"),
       "Unexpected reply from " + host + "."},
      {ScriptedReply::with(200, R"({"code":"R","uploadPath":"/a\\b/"})"),
       "Unexpected reply from " + host + "."},
      {ScriptedReply::with(200, R"({"code":"R","uploadPath":"/a\nb/"})"),
       "Unexpected reply from " + host + "."},
  };
  for (const auto& [reply, text] : cases) {
    server.route("POST", "/api/dev-logs", reply);
    EXPECT_EQ(error_of(send()), text) << reply.body;
  }
  // A log was ready in each row, so the absence of any PUT shows that the reply is checked in full
  // before the first byte of a log leaves.
  for (const auto& request : server.requests()) EXPECT_EQ(request.method, "POST");
}

TEST_F(DevLogsTest, AFailedUploadNamesItsLogAndStopsTheRest) {
  log("packets_20250101_100000.txt", "A");
  log("packets_20250101_110000.txt", "B");
  log("packets_20250101_120000.txt", "C");
  server.route("POST", "/api/dev-logs",
               ScriptedReply::with(200, R"({"code":"R9","uploadPath":"/u/"})"));
  // Uploads run from the newest: 12:00 succeeds, 11:00 gets 413, and 10:00 is never tried. The
  // error starts with the name of the log that failed, and the upload already made is not taken
  // back.
  server.route("PUT", "/u/packets_20250101_120000.txt", ScriptedReply::with(200));
  server.route("PUT", "/u/packets_20250101_110000.txt", ScriptedReply::with(413));
  EXPECT_EQ(error_of(send()), "packets_20250101_110000.txt: " + account_service_name() +
                                  " answered 413 Payload Too Large.");
  EXPECT_EQ(server.requests_to("PUT", "/u/packets_20250101_100000.txt").size(), 0u);
  EXPECT_EQ(server.requests_to("PUT", "/u/packets_20250101_120000.txt").size(), 1u);
}

TEST(ReadPacketLogFile, RefusedLogsAreNamedAndStopThePreparation) {
  constexpr std::string_view kName = "packets_20250601_140000.txt";
  // The reader passed in below turns both outcomes into one text: a refusal gives its message, a
  // good log its name and size. The 20 expected for the good file is the length of its line,
  // newline included.
  testing::expect_refusals({
      .relative = std::string(kName),
      .cap = logging::kMaxPacketLogBytes,
      .good_bytes = "1000|Client:7777|01\n",
      .target = kDevLogsTarget,
      .read =
          [&](const std::filesystem::path& folder) {
            auto log = read_packet_log_file(folder / kName);
            if (auto* error = std::get_if<std::string>(&log)) return *error;
            return std::get<PreparedLog>(log).name + ": " +
                   std::to_string(std::get<PreparedLog>(log).size);
          },
      .good = std::string(kName) + ": 20",
      .refused =
          [&](testing::FileKind kind) {
            // The refusal names the log by its file name only, without the folder it was read
            // from.
            return "Could not read " + std::string(kName) + ": " + testing::refusal_reason(kind);
          },
  });
}

TEST(DevLogUploadUrl, OnlyPlainPathsOnTheBasesOriginAndTheNameEncoded) {
  const std::string base = "http://127.0.0.1:8080";
  struct Case {
    const char* path;
    const char* name;
    std::optional<std::string> url;
  };
  // Path and name are appended to the base as they are, so /up without a closing slash gives
  // /uppackets_1.txt. In the name a space, # and ? are percent-encoded, or the last two would
  // begin a fragment or a query. Dot segments are refused, and so is a path without a leading
  // slash: :9999/ would otherwise land right behind port 8080.
  const Case cases[] = {
      {"/up/", "packets_1.txt", base + "/up/packets_1.txt"},
      {"/up", "packets_1.txt", base + "/uppackets_1.txt"},
      {"/up/", "packets 1#?.txt", base + "/up/packets%201%23%3F.txt"},
      {"/a/./b/", "n", std::nullopt},
      {"up/", "n", std::nullopt},
      {":9999/", "n", std::nullopt},
      {"", "n", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(dev_log_upload_url(base, c.path, c.name), c.url) << c.path;
}

TEST(ServiceErrorMessage, TheMessageStringElseTheStatus) {
  const std::string host = account_service_name();
  // An empty message is still a string and is returned as it is, giving an empty text. A message
  // of another type, or a body that is no object, falls back to the status.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"message":""})", ""},
      {R"({"message":1})", host + " answered 422 Unprocessable Entity."},
      {"null", host + " answered 422 Unprocessable Entity."},
  };
  for (const auto& [body, text] : cases)
    EXPECT_EQ(service_error_message(json::parse_json_value(body).value(), 422), text) << body;
  // A default-built value has no message either, and a code without a known phrase gets the
  // placeholder even within the 2xx range.
  EXPECT_EQ(service_error_message(json::JsonValue(), 299),
            host + " answered 299 <unknown status code>.");
}

}  // namespace
}  // namespace korvane::account
