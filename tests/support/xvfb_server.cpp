/*
 * Starts Xvfb as a child process and learns its display from a pipe: the server writes the number
 * it chose, and start() turns "99" into ":99", which run() passes on as DISPLAY. A missing
 * program, a failed start or a silent pipe gives no server.
 */
#include "support/xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace korvane::testing {
namespace {

// Xvfb writes its display number once it accepts connections; this long is a hung server.
constexpr int kStartTimeoutMs = 15000;

std::optional<std::string> read_display_number(int fd) {
  std::string number;
  while (true) {
    pollfd ready{fd, POLLIN, 0};
    // The timeout covers the wait for one byte, not for the whole number.
    if (poll(&ready, 1, kStartTimeoutMs) <= 0) return std::nullopt;
    char c = 0;
    if (read(fd, &c, 1) != 1) return std::nullopt;
    if (c == '\n') break;
    number += c;
  }
  if (number.empty()) return std::nullopt;
  return number;
}

}  // namespace

std::unique_ptr<XvfbServer> XvfbServer::start(const std::string& screen) {
  std::optional<std::string> xvfb = find_program("Xvfb");
  if (!xvfb) return nullptr;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return nullptr;
  ChildProcess::Options options;
  // Both ends are close-on-exec, so the write end is named here to stay open in the server.
  options.keep_fd = fds[1];
  std::optional<ChildProcess> server = ChildProcess::start(
      *xvfb,
      {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp"},
      options);
  // With the parent's copy closed, a server that dies early ends the pipe and read() returns 0,
  // rather than leaving poll() to run out its time.
  close(fds[1]);
  std::optional<std::string> number;
  if (server) number = read_display_number(fds[0]);
  close(fds[0]);
  if (!number) return nullptr;
  return std::unique_ptr<XvfbServer>(new XvfbServer(std::move(*server), ":" + *number));
}

XvfbServer::XvfbServer(ChildProcess server, std::string display_name)
    : server_(std::move(server)), display_name_(std::move(display_name)) {}

std::optional<ChildProcess> XvfbServer::run(const std::string& program) {
  std::optional<std::string> path = find_program(program);
  if (!path) return std::nullopt;
  ChildProcess::Options options;
  options.extra_env = {"DISPLAY=" + display_name_};
  return ChildProcess::start(*path, {program}, options);
}

}  // namespace korvane::testing
