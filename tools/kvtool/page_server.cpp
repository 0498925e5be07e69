#include "page_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include "webui/asset_request.h"

namespace korvane::kvtool {
namespace {

constexpr std::size_t kMaxHead = 16 * 1024;

std::string status_response(int status, std::string_view reason) {
  const std::string body = std::to_string(status) + " " + std::string(reason) + "\n";
  return "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) +
         "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

void send_all(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

void handle_connection(const webui::PageBundle* bundle, int fd) {
  timeval timeout{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxHead) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    head.append(buffer, static_cast<std::size_t>(n));
  }
  if (head.find("\r\n\r\n") == std::string::npos) {
    if (!head.empty()) send_all(fd, status_response(400, "Bad Request"));
  } else {
    send_all(fd, page_response(*bundle, head));
  }
  ::close(fd);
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
                                             std::string* error) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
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
  return PageServer(bundle, fd, ntohs(address.sin_port));
}

PageServer::PageServer(PageServer&& other) noexcept
    : bundle_(other.bundle_), fd_(std::exchange(other.fd_, -1)), port_(other.port_) {}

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

  for (;;) {
    pollfd fds[3] = {{fd_, POLLIN, 0}, {stop_fd, POLLIN, 0}, {signal_fd, POLLIN, 0}};
    const int ready = ::poll(fds, signal_fd >= 0 ? 3 : 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (signal_fd >= 0 && fds[2].revents) break;
    if (fds[1].revents) {
      char discard[256];
      const ssize_t n = ::read(stop_fd, discard, sizeof discard);
      if (n <= 0 && !(n < 0 && errno == EINTR)) break;
    }
    if (fds[0].revents & POLLIN) {
      const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0) std::thread(handle_connection, bundle_, client).detach();
    }
  }
  if (signal_fd >= 0) ::close(signal_fd);
}

}  // namespace korvane::kvtool
