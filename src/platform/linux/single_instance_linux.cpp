/*
 * Lets one process per lock file be the first and lets later ones ask it to come forward. An
 * exclusive file lock decides who is first; a Unix socket carries a short request and reply
 * between the two. The first calls claim and then listen, which answers clients on a background
 * thread, while a process told it is second calls ask_first_to_raise. Both sides must be given the
 * same lock and socket paths.
 */
#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/single_instance.h"

namespace korvane::platform {
namespace {

constexpr std::string_view kRaiseRequest = "raise\n";
constexpr std::string_view kRaiseReply = "ok\n";
// How long the first waits for a client's request before it hangs up on it.
constexpr int kRequestTimeoutMs = 1000;
constexpr auto kConnectRetry = std::chrono::milliseconds(50);

bool fill_address(const std::filesystem::path& path, sockaddr_un& address) {
  const std::string text = path.string();
  address = {};
  address.sun_family = AF_UNIX;
  // One byte stays free for the terminating zero, which the clearing above supplies: a 108-byte
  // sun_path takes at most 107 characters.
  if (text.empty() || text.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, text.data(), text.size());
  return true;
}

// Reads until `wanted` has come in whole, the peer hangs up, or the time is up.
bool read_exactly(int fd, std::string_view wanted, int timeout_ms) {
  std::string got;
  // One deadline covers the whole read, so a peer that sends single bytes slowly cannot stretch
  // the wait.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (got.size() < wanted.size()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        give_up - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[16];
    // Asks only for what is still missing: with 2 of the 6 bytes of "raise\n" in, at most 4 more
    // are read.
    const ssize_t n = read(fd, buffer, std::min(sizeof buffer, wanted.size() - got.size()));
    if (n <= 0) return false;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got == wanted;
}

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    // If the peer has hung up, MSG_NOSIGNAL turns the SIGPIPE that would end the process into an
    // error return. A send may take only part of the text, hence the loop.
    const ssize_t n = send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Only a process of this user may ask.
bool same_user(int fd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == getuid();
}

// Serves one client at a time. The callback runs on this thread and before the reply, so a client
// that reads "ok" knows the callback has returned.
void serve(int listener, const std::function<void()>& on_raise) {
  for (;;) {
    const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      // A client that left before being accepted, or a signal, must not end the service; other
      // errors do.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    if (same_user(client) && read_exactly(client, kRaiseRequest, kRequestTimeoutMs)) {
      on_raise();
      (void)write_all(client, kRaiseReply);
    }
    close(client);
  }
}

// 64-bit FNV-1a, wrapping on overflow. Separate processes must derive the same socket name, which
// std::hash does not promise.
std::uint64_t fnv1a(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

}  // namespace

// Hashing the data directory gives a short name of fixed length, which helps it fit a socket
// address, and keeps different data directories apart. The path is hashed as spelled. An empty or
// relative runtime directory falls back to the data directory.
std::filesystem::path instance_socket_path(const std::filesystem::path& data_dir,
                                           const std::string& runtime_dir) {
  if (!runtime_dir.empty() && runtime_dir.front() == '/') {
    return std::filesystem::path(runtime_dir) /
           fmt::format("korvane-dps-meter-{:016x}.sock", fnv1a(data_dir.string()));
  }
  return data_dir / "instance.sock";
}

SingleInstance::SingleInstance(std::filesystem::path lock_file, std::filesystem::path socket_path)
    : lock_file_(std::move(lock_file)), socket_path_(std::move(socket_path)) {}

SingleInstance::~SingleInstance() {
  if (lock_fd_ >= 0) close(lock_fd_);
}

SingleInstance::Claim SingleInstance::claim() {
  std::error_code ignored;
  // A failure here needs no handling: the open below then fails and reports Unavailable.
  std::filesystem::create_directories(lock_file_.parent_path(), ignored);
  // Close-on-exec: a restart (exec of the program) takes the lock anew.
  const int fd = open(lock_file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return Claim::Unavailable;
  int taken = 0;
  do {
    // LOCK_NB returns at once instead of waiting for the holder. The kernel drops the lock when
    // its process ends, so a crash leaves none behind.
    taken = flock(fd, LOCK_EX | LOCK_NB);
  } while (taken != 0 && errno == EINTR);
  if (taken != 0) {
    // Read before close, which may overwrite errno.
    const bool held_elsewhere = errno == EWOULDBLOCK;
    close(fd);
    return held_elsewhere ? Claim::Second : Claim::Unavailable;
  }
  lock_fd_ = fd;
  return Claim::First;
}

// Works only after claim has returned First, since it removes whatever socket file it finds.
bool SingleInstance::listen(std::function<void()> on_raise) {
  sockaddr_un address{};
  if (lock_fd_ < 0 || !fill_address(socket_path_, address)) return false;
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return false;
  // The lock is held: a socket file left there is a dead run's.
  unlink(socket_path_.c_str());
  // The mode is set before listening starts, because until then connection attempts are refused.
  if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      chmod(socket_path_.c_str(), 0600) != 0 || ::listen(listener, 4) != 0) {
    close(listener);
    return false;
  }
  // The detached thread holds its own copies and not this object, so it can outlive it; whatever
  // on_raise refers to must last as long.
  std::thread([listener, on_raise = std::move(on_raise)] { serve(listener, on_raise); }).detach();
  return true;
}

// Tries at least once, even with a zero timeout. Only a failed connect is retried; once connected,
// a missing or wrong reply is final.
bool SingleInstance::ask_first_to_raise(std::chrono::milliseconds timeout) {
  sockaddr_un address{};
  if (!fill_address(socket_path_, address)) return false;
  const auto give_up = std::chrono::steady_clock::now() + timeout;
  // The first may hold the lock and not listen yet: ask again until it does.
  for (;;) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          give_up - std::chrono::steady_clock::now());
      const bool answered =
          write_all(fd, kRaiseRequest) &&
          read_exactly(fd, kRaiseReply, std::max<int>(1, static_cast<int>(left.count())));
      close(fd);
      return answered;
    }
    close(fd);
    if (std::chrono::steady_clock::now() + kConnectRetry >= give_up) return false;
    std::this_thread::sleep_for(kConnectRetry);
  }
}

}  // namespace korvane::platform
