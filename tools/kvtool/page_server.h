#pragma once
// A small HTTP/1.1 server on 127.0.0.1 that answers GET and HEAD from a page bundle with the
// same request function as the window shell's own scheme.
//
// Each connection is served on a thread of its own and must be done (request head in, answer
// out) within one deadline, however slowly its bytes come. At most max_connections are served
// at a time; further clients wait in the listen queue. When the process runs out of
// descriptors, accepting stops until a connection ends (or the pause passes) while those
// already accepted are served on.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "webui/page_bundle.h"

namespace korvane::kvtool {

// What the serving loop does, for the tests' sake.
enum class PageServerEvent {
  kAccepted,        // a connection was accepted
  kClosed,          // a connection was answered (or dropped) and closed
  kAtCapacity,      // max_connections are open: accepting waits for one to end
  kAcceptPaused,    // accept failed for want of descriptors (EMFILE, ENFILE, ...)
  kDeadlinePassed,  // a connection was dropped at its deadline
};

struct PageServerOptions {
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // From the first byte awaited to the last byte of the answer sent.
  std::chrono::milliseconds request_deadline{10'000};
  std::size_t max_connections = 64;
  // How long accepting rests after running out of descriptors, unless a connection ends first.
  std::chrono::milliseconds accept_pause{100};
  // The time the deadlines are measured on.
  Clock clock = [] { return std::chrono::steady_clock::now(); };
  // Told of every event, from the loop's and the connections' threads.
  std::function<void(PageServerEvent)> observer;
};

class PageServer {
 public:
  // Listens on 127.0.0.1:port (0: a free port). None, with the reason, when it cannot.
  static std::optional<PageServer> listen(const webui::PageBundle& bundle, std::uint16_t port,
                                          std::string* error, PageServerOptions options = {});
  PageServer(PageServer&& other) noexcept;
  PageServer& operator=(PageServer&&) = delete;
  ~PageServer();

  std::uint16_t port() const { return port_; }
  // Serves until `stop_fd` (standard input) reaches its end or SIGTERM arrives (also one that
  // arrived while the caller already held it blocked). Connections still open then are ended
  // by their own deadlines.
  void serve_until_closed(int stop_fd);

  struct Shared;

 private:
  PageServer(std::shared_ptr<Shared> shared, int fd, std::uint16_t port)
      : shared_(std::move(shared)), fd_(fd), port_(port) {}
  std::shared_ptr<Shared> shared_;
  int fd_;
  std::uint16_t port_;
};

// The whole HTTP response to one request head (exposed for the tests' sake).
std::string page_response(const webui::PageBundle& bundle, const std::string& request_head);

}  // namespace korvane::kvtool
