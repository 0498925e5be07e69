// The Discord IPC endpoint on Linux: a Unix stream socket. Only a socket whose peer runs as
// this user is used: /tmp is shared by every user, and the activity names the user's
// character, so a socket another user put there must not receive it.
#include <poll.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/discord_ipc.h"

namespace korvane::platform {
namespace {

std::string errno_text(int error) {
  return std::strerror(error);
}

// Owns the descriptor and closes it at the end. After a failed send or receive the stream may
// stand in the middle of a frame, where the next read would take payload bytes for a header, so
// the connection should be given up.
class UnixIpcConnection final : public DiscordIpcConnection {
 public:
  UnixIpcConnection(int fd, std::chrono::milliseconds timeout) : fd_(fd), timeout_(timeout) {}
  ~UnixIpcConnection() override { ::close(fd_); }

  std::optional<std::string> send(DiscordOpcode opcode, std::string_view payload) override {
    const std::string frame = encode_discord_frame(opcode, payload);
    std::size_t written = 0;
    // A stream socket may take only part of the frame, so the loop goes on from the first unsent
    // byte.
    while (written < frame.size()) {
      // Without MSG_NOSIGNAL, writing to a client that has quit would raise SIGPIPE, which ends
      // the process by default; with it the call fails with EPIPE.
      const ssize_t n = ::send(fd_, frame.data() + written, frame.size() - written, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return "write failed: " + errno_text(errno);
      written += static_cast<std::size_t>(n);
    }
    return std::nullopt;
  }

  std::variant<DiscordFrame, std::string> receive() override {
    std::uint8_t header[kDiscordFrameHeaderSize];
    if (std::optional<std::string> error = read_exactly(header, sizeof header)) return *error;
    const DiscordFrameHeader decoded = decode_discord_frame_header(std::span(header));
    // Checked before the payload is allocated, since the length is whatever the peer announced, up
    // to 4 GiB. Exactly 64 KiB still passes.
    if (decoded.length > kMaxDiscordFramePayload) {
      return "frame of " + std::to_string(decoded.length) + " bytes is too large";
    }
    // The string is made at full size so the bytes can be read straight into it; with length 0 the
    // read returns at once.
    DiscordFrame frame{decoded.opcode, std::string(decoded.length, '\0')};
    if (std::optional<std::string> error =
            read_exactly(reinterpret_cast<std::uint8_t*>(frame.payload.data()), decoded.length)) {
      return *error;
    }
    return frame;
  }

 private:
  // Fills all `size` bytes or returns an error; the data may arrive in several parts. The time
  // limit applies to each wait and starts again after every part, so it bounds the silence between
  // parts.
  std::optional<std::string> read_exactly(std::uint8_t* out, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
      pollfd ready{fd_, POLLIN, 0};
      const int polled = ::poll(&ready, 1, static_cast<int>(timeout_.count()));
      if (polled < 0 && errno == EINTR) continue;
      if (polled == 0) return std::string("no reply in time");
      if (polled < 0) return "read failed: " + errno_text(errno);
      const ssize_t n = ::recv(fd_, out + got, size - got, 0);
      if (n < 0 && errno == EINTR) continue;
      // Zero bytes means the peer closed its end, which is not an error and sets no errno.
      if (n == 0) return std::string("connection closed");
      if (n < 0) return "read failed: " + errno_text(errno);
      got += static_cast<std::size_t>(n);
    }
    return std::nullopt;
  }

  int fd_;
  std::chrono::milliseconds timeout_;
};

// A connected socket, or why not. Missing sockets are the normal case and say nothing.
std::variant<int, std::string> connect_socket(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  // The path and its closing NUL must both fit into sun_path. A longer one cannot name a socket
  // here and is passed over silently, like a missing one.
  if (text.size() >= sizeof address.sun_path) return std::string();
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return "socket: " + errno_text(errno);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // Saved first because close may overwrite errno.
    const int error = errno;
    ::close(fd);
    // Other errors are worth telling: a socket file left behind with nobody listening gives
    // ECONNREFUSED.
    if (error == ENOENT || error == ENOTDIR) return std::string();
    return text + ": " + errno_text(error);
  }
  ucred peer{};
  socklen_t length = sizeof peer;
  // The kernel supplies the peer's user id, so the other side cannot make it up. The check comes
  // before any byte is sent, and an id that cannot be read counts as a foreign one.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid()) {
    ::close(fd);
    return text + ": belongs to another user";
  }
  return fd;
}

}  // namespace

// Tries the candidates in order and keeps the first that connects, which takes over the
// descriptor. Failures on the way are gathered and reported only when no candidate works, joined
// as "first; second"; silent ones are left out, and if all were silent the general text is used.
DiscordIpcResult open_discord_ipc(const EnvironmentLookup& env,
                                  std::chrono::milliseconds reply_timeout) {
  std::string reasons;
  for (const std::filesystem::path& candidate : discord_ipc_socket_candidates(env)) {
    std::variant<int, std::string> connected = connect_socket(candidate);
    if (const int* fd = std::get_if<int>(&connected)) {
      return std::make_unique<UnixIpcConnection>(*fd, reply_timeout);
    }
    const std::string& reason = std::get<std::string>(connected);
    if (!reason.empty()) reasons += (reasons.empty() ? "" : "; ") + reason;
  }
  if (reasons.empty()) return std::string("no Discord IPC socket found");
  return reasons;
}

std::optional<std::string> process_environment(const char* name) {
  const char* value = ::getenv(name);
  // A variable set to nothing is treated as unset.
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

std::uint32_t current_process_id() {
  return static_cast<std::uint32_t>(::getpid());
}

// A name longer than the limit would be refused whole, not shortened, so it is cut first. The copy
// also supplies the closing NUL, which a string_view need not have.
void set_current_thread_name(std::string_view name) {
  // Linux keeps 15 bytes of a thread's name.
  const std::string kept(name.substr(0, 15));
  ::pthread_setname_np(::pthread_self(), kept.c_str());
}

}  // namespace korvane::platform
