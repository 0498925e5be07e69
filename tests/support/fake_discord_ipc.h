#pragma once
// A stand-in for the Discord client's IPC socket: listens on a Unix socket path, answers the
// handshake and SET_ACTIVITY commands as told, and records every frame it receives.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace korvane::testing {

class FakeDiscordIpc {
 public:
  enum class Handshake { Ready, RefuseClientId };
  enum class Commands { Accept, Refuse, PingFirst };

  // Binds `socket_path` (parent folders created) and starts serving.
  explicit FakeDiscordIpc(std::filesystem::path socket_path, Handshake handshake = Handshake::Ready,
                          Commands commands = Commands::Accept);
  ~FakeDiscordIpc();
  FakeDiscordIpc(const FakeDiscordIpc&) = delete;
  FakeDiscordIpc& operator=(const FakeDiscordIpc&) = delete;

  struct Frame {
    int connection;  // 1 for the first accepted connection, ...
    std::uint32_t opcode;
    std::string payload;
  };
  std::vector<Frame> frames() const;
  // Waits (up to 10 s) until `count` frames have arrived; false when they did not.
  bool wait_for_frames(std::size_t count) const;
  int connections() const;
  // Ends the open connection, as a quitting Discord would.
  void hang_up();

  const std::filesystem::path& path() const { return path_; }

 private:
  void serve();
  void handle(int fd, int connection, std::uint32_t opcode, const std::string& payload);

  std::filesystem::path path_;
  Handshake handshake_;
  Commands commands_;
  int listen_fd_ = -1;
  int wake_[2] = {-1, -1};
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Frame> frames_;
  int connections_ = 0;
  bool hang_up_ = false;
  std::thread thread_;
};

}  // namespace korvane::testing
