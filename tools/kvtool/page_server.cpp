#include "page_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "webui/asset_request.h"

namespace korvane::kvtool {

struct PageServer::Shared {
  Shared(const webui::PageBundle& bundle_in, PageServerOptions options_in, int wake)
      : bundle(&bundle_in), options(std::move(options_in)), wake_fd(wake) {}
  ~Shared() {
    if (wake_fd >= 0) ::close(wake_fd);
  }
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;

  void notify(PageServerEvent event) const {
    if (options.observer) options.observer(event);
  }

  const webui::PageBundle* bundle;
  const PageServerOptions options;
  std::atomic<std::size_t> open_connections{0};
  // Written by each connection as it ends, so the loop takes up accepting again.
  const int wake_fd;
};

namespace {

using Shared = PageServer::Shared;
using TimePoint = std::chrono::steady_clock::time_point;

constexpr std::size_t kMaxHead = 16 * 1024;

std::string status_response(int status, std::string_view reason) {
  const std::string body = std::to_string(status) + " " + std::string(reason) + "\n";
  return "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) +
         "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

// Waits until fd has the events (or an error the next call will report); false once the
// deadline has passed. The deadline is read on the server's clock after every wake-up, so
// bytes that trickle in never stretch it.
bool wait_until(int fd, short events, const Shared& shared, TimePoint deadline) {
  for (;;) {
    const TimePoint now = shared.options.clock();
    if (now >= deadline) return false;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    pollfd ready{fd, events, 0};
    const int n = ::poll(&ready, 1, static_cast<int>(std::min<std::int64_t>(left, INT_MAX)));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return true;
  }
}

// False when the peer went away or the deadline passed first.
bool send_all(int fd, std::string_view bytes, const Shared& shared, TimePoint deadline) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait_until(fd, POLLOUT, shared, deadline)) {
        shared.notify(PageServerEvent::kDeadlinePassed);
        return false;
      }
      continue;
    }
    return false;
  }
  return true;
}

void serve_connection(const Shared& shared, int fd, TimePoint deadline) {
  std::string head;
  char buffer[4096];
  bool timed_out = false;
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxHead) {
    if (!wait_until(fd, POLLIN, shared, deadline)) {
      timed_out = true;
      break;
    }
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) break;
    head.append(buffer, static_cast<std::size_t>(n));
  }
  if (timed_out) {
    shared.notify(PageServerEvent::kDeadlinePassed);
    // What has come is taken without waiting, so the close is a clean one; the answer gets one
    // try, as the time for this request is up.
    while (head.size() < kMaxHead) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n <= 0) break;
      head.append(buffer, static_cast<std::size_t>(n));
    }
    if (!head.empty()) {
      const std::string response = status_response(408, "Request Timeout");
      (void)::send(fd, response.data(), response.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
  } else if (head.find("\r\n\r\n") == std::string::npos) {
    if (!head.empty()) send_all(fd, status_response(400, "Bad Request"), shared, deadline);
  } else {
    send_all(fd, page_response(*shared.bundle, head), shared, deadline);
  }
}

void handle_connection(const std::shared_ptr<Shared>& shared, int fd, TimePoint deadline) {
  serve_connection(*shared, fd, deadline);
  ::close(fd);
  shared->notify(PageServerEvent::kClosed);
  shared->open_connections.fetch_sub(1);
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(shared->wake_fd, &one, sizeof one);
}

bool out_of_descriptors(int error) {
  return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

}  // namespace

std::string page_response(const webui::PageBundle& bundle, const std::string& request_head) {
  const std::size_t line_end = request_head.find("\r\n");
  const std::string line = request_head.substr(0, line_end);
  const std::size_t first = line.find(' ');
  const std::size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
  if (second == std::string::npos || line.compare(second + 1, 5, "HTTP/") != 0) {
    return status_response(400, "Bad Request");
  }
  const std::string method = line.substr(0, first);
  std::string target = line.substr(first + 1, second - first - 1);
  if (method != "GET" && method != "HEAD") return status_response(405, "Method Not Allowed");
  // The absolute form names this server; only its path matters.
  if (target.rfind("http://", 0) == 0) {
    const std::size_t path = target.find('/', 7);
    target = path == std::string::npos ? "/" : target.substr(path);
  }
  if (target.empty() || target.front() != '/') return status_response(400, "Bad Request");

  auto answer = webui::answer_asset_request(bundle, target);
  if (!answer) return status_response(404, "Not Found");
  std::string response = "HTTP/1.1 " + std::to_string(answer->status) +
                         " OK\r\nContent-Type: " + answer->content_type +
                         "\r\nContent-Length: " + std::to_string(answer->body.size()) +
                         "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
  if (method == "GET") response += answer->body;
  return response;
}

std::optional<PageServer> PageServer::listen(const webui::PageBundle& bundle, std::uint16_t port,
                                             std::string* error, PageServerOptions options) {
  // Non-blocking, so an accept whose client went away in the meantime returns at once.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    *error = std::strerror(errno);
    return std::nullopt;
  }
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 64) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    *error = std::strerror(errno);
    ::close(fd);
    return std::nullopt;
  }
  const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    *error = std::strerror(errno);
    ::close(fd);
    return std::nullopt;
  }
  return PageServer(std::make_shared<Shared>(bundle, std::move(options), wake), fd,
                    ntohs(address.sin_port));
}

PageServer::PageServer(PageServer&& other) noexcept
    : shared_(std::move(other.shared_)), fd_(std::exchange(other.fd_, -1)), port_(other.port_) {}

PageServer::~PageServer() {
  if (fd_ >= 0) ::close(fd_);
}

void PageServer::serve_until_closed(int stop_fd) {
  // SIGTERM is taken as a readable descriptor; connection threads inherit the blocked mask.
  sigset_t term;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &term, nullptr);
  const int signal_fd = signalfd(-1, &term, SFD_CLOEXEC);

  const std::size_t max_connections = std::max<std::size_t>(shared_->options.max_connections, 1);
  const int pause_ms =
      static_cast<int>(std::clamp<std::int64_t>(shared_->options.accept_pause.count(), 1, INT_MAX));
  bool paused = false;
  for (;;) {
    const bool full = shared_->open_connections.load() >= max_connections;
    // A negative descriptor is left out of the poll: not accepting while paused or full.
    pollfd fds[4] = {{paused || full ? -1 : fd_, POLLIN, 0},
                     {stop_fd, POLLIN, 0},
                     {signal_fd, POLLIN, 0},
                     {shared_->wake_fd, POLLIN, 0}};
    const int ready = ::poll(fds, 4, paused ? pause_ms : -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready == 0) {
      paused = false;  // the pause has passed
      continue;
    }
    if (fds[2].revents) break;
    if (fds[1].revents) {
      char discard[256];
      const ssize_t n = ::read(stop_fd, discard, sizeof discard);
      if (n <= 0 && !(n < 0 && errno == EINTR)) break;
    }
    if (fds[3].revents) {
      // A connection ended: a descriptor and a place are free again.
      std::uint64_t ended = 0;
      [[maybe_unused]] const ssize_t got = ::read(shared_->wake_fd, &ended, sizeof ended);
      paused = false;
    }
    if (fds[0].revents & POLLIN) {
      const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0) {
        // The deadline runs from the accept, however late the connection's thread starts.
        const TimePoint deadline = shared_->options.clock() + shared_->options.request_deadline;
        shared_->open_connections.fetch_add(1);
        shared_->notify(PageServerEvent::kAccepted);
        try {
          std::thread(handle_connection, shared_, client, deadline).detach();
        } catch (const std::system_error&) {
          ::close(client);
          shared_->open_connections.fetch_sub(1);
        }
        if (shared_->open_connections.load() >= max_connections) {
          shared_->notify(PageServerEvent::kAtCapacity);
        }
      } else if (out_of_descriptors(errno)) {
        // The client stays queued and the socket readable: polling it again at once would
        // spin without serving anyone.
        paused = true;
        shared_->notify(PageServerEvent::kAcceptPaused);
      }
    }
  }
  if (signal_fd >= 0) ::close(signal_fd);
}

}  // namespace korvane::kvtool
