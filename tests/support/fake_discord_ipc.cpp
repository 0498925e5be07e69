/*
 * Runs a scripted IPC endpoint on one background thread. The constructor binds, listens and
 * creates a wake pipe before it starts that thread, which then polls the pipe, the listening
 * socket and at most one client. A frame is an 8-byte header, opcode then payload length, followed
 * by the payload; it is recorded under the mutex and then answered. Test threads read the records
 * under the same mutex, wait on the condition variable for changes, and steer the loop with single
 * bytes written to the pipe.
 */
#include "support/fake_discord_ipc.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace korvane::testing {
namespace {

// A stream socket may deliver a frame in pieces, so this loops until size bytes are in. False
// means the peer closed or recv failed, even if some bytes were already copied; a size of 0
// succeeds without reading.
bool read_all(int fd, char* out, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::recv(fd, out + got, size - got, 0);
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// Header and payload go out in one send, and MSG_NOSIGNAL keeps a client that has left from ending
// the test process with SIGPIPE.
void write_frame(int fd, std::uint32_t opcode, const std::string& payload) {
  std::string frame;
  for (std::uint32_t value : {opcode, static_cast<std::uint32_t>(payload.size())}) {
    // Least significant byte first whatever the host order: opcode 1 is sent as 01 00 00 00.
    for (int i = 0; i < 4; ++i) frame.push_back(static_cast<char>(value >> (8 * i)));
  }
  frame += payload;
  (void)::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
}

// The "nonce" member's value of a command, as text.
std::string nonce_of(const std::string& payload) {
  // This is a text search, not a JSON parse: it matches only a string value with no space around
  // the colon. A payload without one, such as a null nonce, gives an empty string.
  const std::string key = "\"nonce\":\"";
  const std::size_t at = payload.find(key);
  if (at == std::string::npos) return {};
  const std::size_t end = payload.find('"', at + key.size());
  return payload.substr(at + key.size(), end - at - key.size());
}

}  // namespace

FakeDiscordIpc::FakeDiscordIpc(std::filesystem::path socket_path, Handshake handshake,
                               Commands commands)
    : path_(std::move(socket_path)), handshake_(handshake), commands_(commands) {
  std::filesystem::create_directories(path_.parent_path());
  listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
  ::bind(listen_fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  ::listen(listen_fd_, 4);
  [[maybe_unused]] const int piped = ::pipe2(wake_, O_CLOEXEC);
  // Started last, because serve() uses the socket and the pipe at once.
  thread_ = std::thread([this] { serve(); });
}

FakeDiscordIpc::~FakeDiscordIpc() {
  // The byte 'x' ends serve(). The join has to come before the closes, as the loop polls these
  // descriptors until it returns.
  [[maybe_unused]] const ssize_t written = ::write(wake_[1], "x", 1);
  thread_.join();
  ::close(listen_fd_);
  ::close(wake_[0]);
  ::close(wake_[1]);
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

std::vector<FakeDiscordIpc::Frame> FakeDiscordIpc::frames() const {
  std::lock_guard lock(mutex_);
  return frames_;
}

bool FakeDiscordIpc::wait_for_frames(std::size_t count) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return frames_.size() >= count; });
}

int FakeDiscordIpc::connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

void FakeDiscordIpc::hang_up() {
  {
    std::lock_guard lock(mutex_);
    // Set before the byte is written; otherwise serve() could clear the flag first and the wait
    // below would run its full 10 seconds.
    hang_up_ = true;
  }
  [[maybe_unused]] const ssize_t written = ::write(wake_[1], "h", 1);
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, std::chrono::seconds(10), [&] { return !hang_up_; });
}

void FakeDiscordIpc::serve() {
  int client = -1;
  int connection = 0;
  while (true) {
    pollfd fds[3] = {{wake_[0], POLLIN, 0}, {listen_fd_, POLLIN, 0}, {client, POLLIN, 0}};
    if (::poll(fds, client >= 0 ? 3 : 2, -1) < 0) continue;
    if (fds[0].revents & POLLIN) {
      char c = 0;
      [[maybe_unused]] const ssize_t got = ::read(wake_[0], &c, 1);
      if (c == 'x') break;
      std::lock_guard lock(mutex_);
      if (client >= 0) ::close(client);
      client = -1;
      // Cleared after the client is closed, so hang_up() returns with the connection already gone.
      hang_up_ = false;
      changed_.notify_all();
      continue;
    }
    if (fds[1].revents & POLLIN) {
      const int accepted = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0) ::close(client);  // one client at a time; a new one replaces it
      client = accepted;
      std::lock_guard lock(mutex_);
      connection = ++connections_;
      changed_.notify_all();
      continue;
    }
    // POLLHUP counts as well, so that a client that left is noticed: the read fails and its
    // descriptor is closed.
    if (client >= 0 && (fds[2].revents & (POLLIN | POLLHUP))) {
      char header[8];
      if (!read_all(client, header, 8)) {
        ::close(client);
        client = -1;
        continue;
      }
      std::uint32_t opcode = 0, length = 0;
      std::memcpy(&opcode, header, 4);
      std::memcpy(&length, header + 4, 4);
      std::string payload(length, '\0');
      if (!read_all(client, payload.data(), length)) {
        ::close(client);
        client = -1;
        continue;
      }
      {
        // Recording comes before the answer, so a client that has its reply can rely on the frame
        // being in frames().
        std::lock_guard lock(mutex_);
        frames_.push_back({connection, opcode, payload});
        changed_.notify_all();
      }
      handle(client, connection, opcode, payload);
      if (opcode == 2) {
        ::close(client);
        client = -1;
      }
    }
  }
  if (client >= 0) ::close(client);
}

void FakeDiscordIpc::handle(int fd, int, std::uint32_t opcode, const std::string& payload) {
  if (opcode == 0) {
    if (handshake_ == Handshake::Ready) {
      write_frame(fd, 1,
                  R"({"cmd":"DISPATCH","data":{"v":1,"config":{}},"evt":"READY","nonce":null})");
    } else if (handshake_ == Handshake::RefuseClientId) {
      write_frame(fd, 2, R"({"code":4000,"message":"Invalid Client ID"})");
    }
    return;
  }
  if (opcode != 1) return;
  const std::string nonce = nonce_of(payload);
  // After the ping and the event this falls through to the normal success reply, so the client
  // gets three frames for one command.
  if (commands_ == Commands::PingFirst) {
    write_frame(fd, 3, R"({"ping":1})");
    // An unrelated event in between, which the client must pass over.
    write_frame(fd, 1, R"({"cmd":"DISPATCH","evt":"ACTIVITY_JOIN","data":{},"nonce":null})");
  }
  if (commands_ == Commands::Refuse) {
    write_frame(
        fd, 1,
        R"({"cmd":"SET_ACTIVITY","data":{"code":4000,"message":"child \"activity\" fails because [child \"details\" fails]"},"evt":"ERROR","nonce":")" +
            nonce + "\"}");
    return;
  }
  write_frame(fd, 1, R"({"cmd":"SET_ACTIVITY","data":null,"evt":null,"nonce":")" + nonce + "\"}");
}

}  // namespace korvane::testing
