/*
 * Runs the HTTP client over real sockets against a scripted server on the loopback address. The
 * fixture starts the server and builds two clients from different settings: the service client,
 * which is strict about plain http, and the web client, which follows http redirects. A test
 * registers replies by method and path, sends through a client, then checks both the HttpResult
 * and the requests the server recorded. A result holds either a response or a failure text, so
 * error statuses and transport failures are kept apart. The last tests cover time-outs and use
 * from several threads.
 */
#include "net/curl_http_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "support/loopback_http_server.h"

namespace korvane::net {
namespace {

// A port nothing listens on: bound for a moment, then let go.
std::uint16_t unused_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  // The port stays zero from the initializer, which makes bind pick a free one; getsockname then
  // reports which it was. Another process could take the port after the close, so the number is a
  // likely free port and not a reserved one.
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  // The socket address holds the port in network byte order.
  return ntohs(address.sin_port);
}

using testing::LoopbackHttpServer;
using testing::ScriptedReply;

class CurlHttpClientTest : public ::testing::Test {
 protected:
  // A fatal failure here makes googletest skip the test body, so no test talks to a server that
  // did not start.
  void SetUp() override { ASSERT_TRUE(server.ok()); }
  // Sends a GET without a body to a path on the test server. The trailing empty braces leave the
  // body limit at its default.
  HttpResult get(HttpClient& client, const std::string& path,
                 std::vector<HttpHeader> headers = {}) {
    return client.send({"GET", server.base_url() + path, std::move(headers), std::nullopt, {}});
  }
  // Declared before the clients, so it is destroyed after them.
  LoopbackHttpServer server;
  std::shared_ptr<HttpClient> service = make_http_client(service_client_settings());
  std::shared_ptr<HttpClient> web = make_http_client(web_fetch_client_settings());
};

TEST_F(CurlHttpClientTest, SendsMethodHeadersAndBodyAndReturnsStatusAndBody) {
  server.route("POST", "/api/device/code",
               ScriptedReply::with(201, "made").header("X-Reply", "yes"));
  const HttpResult result = service->send({"POST",
                                           server.base_url() + "/api/device/code",
                                           {{"content-type", "application/json"}},
                                           std::string(R"({"client":"dps-meter"})"),
                                           {}});
  ASSERT_TRUE(result.ok()) << result.failure();
  EXPECT_EQ(result.response()->status, 201);
  EXPECT_EQ(result.response()->body, "made");
  // The server sent X-Reply and the lookup asks for x-reply: header names match without regard to
  // case. The pointer is checked first because a missing header gives null.
  ASSERT_NE(result.response()->header("x-reply"), nullptr);
  EXPECT_EQ(*result.response()->header("x-reply"), "yes");
  const auto seen = server.requests_to("POST", "/api/device/code");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].body, R"({"client":"dps-meter"})");
  EXPECT_EQ(*seen[0].header("content-type"), "application/json");
  EXPECT_EQ(*seen[0].header("user-agent"), "Korvane-DPS-Meter/2.0.44");
  // libcurl may add "Expect: 100-continue" to requests with a body and then wait for the server's
  // go-ahead. That header must not be sent.
  EXPECT_EQ(seen[0].header("expect"), nullptr);
}

// A 404 counts as a completed exchange: ok() is true and the page body stays readable. Callers
// have to look at the status themselves.
TEST_F(CurlHttpClientTest, ErrorStatusesAreRepliesWithTheirBody) {
  server.route("GET", "/missing", ScriptedReply::with(404, "<h1>not here</h1>"));
  const HttpResult result = get(*web, "/missing");
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.response()->status, 404);
  EXPECT_EQ(result.response()->body, "<h1>not here</h1>");
  EXPECT_EQ(server.requests()[0].header("user-agent"), nullptr);  // no program User-Agent
}

// These addresses fail before a request goes out. The ftp one names the running server's own port,
// so the scheme is what rules it out and not an unreachable host. Each refusal must also carry a
// text.
TEST_F(CurlHttpClientTest, RefusedAddressesSendNothing) {
  const std::vector<std::string> refused = {
      "http://accounts.example/api/me",  // clear text off this computer
      "ftp://127.0.0.1:" + std::to_string(server.port()) + "/x",
      "file:///etc/passwd",
      "/api/me",
      "",
  };
  for (const std::string& url : refused) {
    const HttpResult result = service->send({"GET", url, {}, std::nullopt, {}});
    EXPECT_FALSE(result.ok()) << url;
    EXPECT_FALSE(result.failure().empty()) << url;
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(CurlHttpClientTest, NoServerIsATransportFailure) {
  const HttpResult result =
      service->send({"GET",
                     "http://127.0.0.1:" + std::to_string(unused_port()) + "/api/me",
                     {},
                     std::nullopt,
                     {}});
  EXPECT_FALSE(result.ok());
  EXPECT_FALSE(result.failure().empty());
}

TEST_F(CurlHttpClientTest, BodiesPastTheLimitAreCutOffAsTheyArrive) {
  // 9 << 20 is 9437184 bytes, one MiB more than the default limit of 8388608.
  const std::size_t nine_mib = 9u << 20;
  struct Case {
    std::string path;
    bool announce_length;
  };
  // With an announced length the client could refuse from the header alone. Without one the excess
  // shows up only as bytes arrive, so both ways have to lead to the same failure text.
  for (const Case& c : {Case{"/announced", true}, Case{"/unannounced", false}}) {
    server.route("GET", c.path, ScriptedReply::stream(nine_mib, c.announce_length));
    const HttpResult result = get(*web, c.path);
    EXPECT_FALSE(result.ok()) << c.path;
    EXPECT_NE(result.failure().find("larger than the limit of 8388608 bytes"), std::string::npos)
        << result.failure();
  }
  server.route("GET", "/small", ScriptedReply::stream(100));
  // The limit is inclusive and can be set per request: a body of 100 bytes fails with a limit of
  // 99 and passes with 100.
  HttpRequest capped{"GET", server.base_url() + "/small", {}, std::nullopt, 99};
  EXPECT_FALSE(web->send(capped).ok());
  capped.max_body_bytes = 100;
  EXPECT_TRUE(web->send(capped).ok());
}

TEST_F(CurlHttpClientTest, ServiceRedirectsOnlyToHttps) {
  // The relative Location resolves against the server's address, so the target is plain http on
  // loopback. The service client accepts such an address when asked for it directly, but not as
  // the target of a redirect.
  server.route("GET", "/start", ScriptedReply::with(302).header("Location", "/elsewhere"));
  const HttpResult result = get(*service, "/start", {{"authorization", "Bearer secret"}});
  EXPECT_FALSE(result.ok());
  EXPECT_NE(result.failure().find("redirects must go to https"), std::string::npos)
      << result.failure();
  // The redirect has to be refused before the second request, otherwise the bearer token could
  // already have been sent.
  EXPECT_TRUE(server.requests_to("GET", "/elsewhere").empty());
}

TEST_F(CurlHttpClientTest, RedirectsKeepCredentialsOnlyWithinTheOrigin) {
  const std::string port = std::to_string(server.port());
  server.route("GET", "/same", ScriptedReply::with(307).header("Location", "/landing"));
  // The name localhost leads to the same server and port, but the host text differs, and that
  // makes it another origin.
  server.route(
      "GET", "/other",
      ScriptedReply::with(307).header("Location", "http://localhost:" + port + "/landing"));
  server.route("GET", "/landing", ScriptedReply::with(200, "here"));
  struct Case {
    std::string path;
    bool keeps_authorization;
  };
  for (const Case& c : {Case{"/same", true}, Case{"/other", false}}) {
    const HttpResult result = get(*web, c.path, {{"Authorization", "Bearer secret"}});
    ASSERT_TRUE(result.ok()) << result.failure();
    EXPECT_EQ(result.response()->body, "here");
    const auto landed = server.requests_to("GET", "/landing");
    ASSERT_FALSE(landed.empty());
    // The server keeps its record across both rounds, so the last entry belongs to the current
    // case. The redirect itself succeeds in both; only the Authorization header is dropped when
    // the origin changes.
    EXPECT_EQ(landed.back().header("authorization") != nullptr, c.keeps_authorization) << c.path;
  }
}

TEST_F(CurlHttpClientTest, RedirectLoopsEndAtTheLimit) {
  server.route("GET", "/loop", ScriptedReply::with(302).header("Location", "/loop"));
  const HttpResult result = get(*web, "/loop");
  EXPECT_FALSE(result.ok());
  EXPECT_NE(result.failure().find("too many redirects"), std::string::npos);
  // The eleventh reply is a redirect too. Following it would exceed the limit of ten, so it
  // becomes the failure and no twelfth request is made.
  EXPECT_EQ(server.requests_to("GET", "/loop").size(), 11u);  // the first and ten redirects
}

TEST_F(CurlHttpClientTest, ASilentServerEndsAtTheTimeOut) {
  HttpClientSettings quick = web_fetch_client_settings();
  // Far below the 30 seconds the slow route waits, so that case can only end through the client's
  // own limit. The other route closes the connection without a reply, and both must come back as
  // failures with a text.
  quick.timeout = std::chrono::milliseconds(300);
  auto client = make_http_client(quick);
  server.route("GET", "/slow", ScriptedReply::with(200).after(std::chrono::seconds(30)));
  server.route("GET", "/hang-up", ScriptedReply::close());
  for (const char* path : {"/slow", "/hang-up"}) {
    const HttpResult result = get(*client, path);
    EXPECT_FALSE(result.ok()) << path;
    EXPECT_FALSE(result.failure().empty()) << path;
  }
}

// Eight threads with ten requests each give 80 good replies. The threads share one client object
// without a lock of their own, so send must allow concurrent calls.
TEST_F(CurlHttpClientTest, ManyThreadsShareOneClient) {
  server.route("GET", "/n", ScriptedReply::with(200, "ok"));
  std::vector<std::thread> threads;
  // Atomic because the threads raise it at the same time. It is read after the joins, when no
  // thread can still change it.
  std::atomic<int> good{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10; ++i) {
        const HttpResult result = get(*service, "/n");
        if (result.ok() && result.response()->body == "ok") ++good;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(good.load(), 80);
}

}  // namespace
}  // namespace korvane::net
