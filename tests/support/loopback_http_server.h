#pragma once
// A small HTTP/1.1 server on 127.0.0.1 (a free port) for tests of the online services:
// scripted replies per method and path, every request recorded with its headers and body.
//
//   LoopbackHttpServer server;
//   server.route("GET", "/api/me", ScriptedReply::with(401));
//   server.route("POST", "/api/device/token",
//                {ScriptedReply::with(428), ScriptedReply::with(200, R"({"access_token":"t"})")});
//   ... point KORVANE_API (or a URL) at server.base_url() ...
//   EXPECT_EQ(server.requests_to("GET", "/api/me").size(), 1u);
//
// Replies given as a list are used in turn, the last one repeating. Unrouted requests get
// 404 with an empty body. Connections are kept alive as HTTP/1.1 clients expect; each one
// is served on its own thread. The destructor stops everything, cutting delays short.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace korvane::testing {

struct RecordedRequest {
  std::string method;
  std::string target;  // path and query, as sent
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // The first header of that name, any letter case; null when absent.
  const std::string* header(std::string_view name) const;
};

struct ScriptedReply {
  enum class Action {
    Reply,       // status, headers and body
    Close,       // read the request, then close without a word
    StreamBody,  // status and headers, then `stream_bytes` bytes of 'x'
  };
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  Action action = Action::Reply;
  std::chrono::milliseconds delay{0};  // before anything is sent
  std::size_t stream_bytes = 0;        // StreamBody
  bool announce_length = true;         // StreamBody: send Content-Length (else close ends it)

  static ScriptedReply with(int status, std::string body = {}) {
    ScriptedReply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
  }
  static ScriptedReply close() {
    ScriptedReply reply;
    reply.action = Action::Close;
    return reply;
  }
  static ScriptedReply stream(std::size_t bytes, bool announce_length = true) {
    ScriptedReply reply;
    reply.action = Action::StreamBody;
    reply.stream_bytes = bytes;
    reply.announce_length = announce_length;
    return reply;
  }
  ScriptedReply header(std::string name, std::string value) const {
    ScriptedReply reply = *this;
    reply.headers.emplace_back(std::move(name), std::move(value));
    return reply;
  }
  ScriptedReply after(std::chrono::milliseconds wait) const {
    ScriptedReply reply = *this;
    reply.delay = wait;
    return reply;
  }
};

class LoopbackHttpServer {
 public:
  LoopbackHttpServer();
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  bool ok() const { return listener_ >= 0; }
  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>", without a trailing slash.
  std::string base_url() const;

  void route(const std::string& method, const std::string& path, ScriptedReply reply);
  void route(const std::string& method, const std::string& path,
             std::vector<ScriptedReply> replies);

  std::vector<RecordedRequest> requests() const;
  // The requests whose target's path (before any '?') is `path`.
  std::vector<RecordedRequest> requests_to(const std::string& method,
                                           const std::string& path) const;
  // Waits (at most `limit`) until `count` requests have arrived; false when they did not.
  bool wait_for_requests(std::size_t count, std::chrono::milliseconds limit) const;

 private:
  struct Route {
    std::vector<ScriptedReply> replies;
    std::size_t next = 0;
  };
  void accept_loop();
  void serve(int fd);
  ScriptedReply reply_for(const RecordedRequest& request);
  bool pause(std::chrono::milliseconds delay);

  int listener_ = -1;
  int wake_pipe_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;
  std::map<std::pair<std::string, std::string>, Route> routes_;
  std::vector<RecordedRequest> requests_;
  std::vector<int> open_fds_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

}  // namespace korvane::testing
