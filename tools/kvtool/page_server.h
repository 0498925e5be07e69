#pragma once
// A small HTTP/1.1 server on 127.0.0.1 that answers GET and HEAD from a page bundle with the
// same request function as the window shell's own scheme.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "webui/page_bundle.h"

namespace korvane::kvtool {

class PageServer {
 public:
  // Listens on 127.0.0.1:port (0: a free port). None, with the reason, when it cannot.
  static std::optional<PageServer> listen(const webui::PageBundle& bundle, std::uint16_t port,
                                          std::string* error);
  PageServer(PageServer&& other) noexcept;
  PageServer& operator=(PageServer&&) = delete;
  ~PageServer();

  std::uint16_t port() const { return port_; }
  // Serves until `stop_fd` (standard input) reaches its end or SIGTERM arrives (also one that
  // arrived while the caller already held it blocked).
  void serve_until_closed(int stop_fd);

 private:
  PageServer(const webui::PageBundle& bundle, int fd, std::uint16_t port)
      : bundle_(&bundle), fd_(fd), port_(port) {}
  const webui::PageBundle* bundle_;
  int fd_;
  std::uint16_t port_;
};

// The whole HTTP response to one request head (exposed for the tests' sake).
std::string page_response(const webui::PageBundle& bundle, const std::string& request_head);

}  // namespace korvane::kvtool
