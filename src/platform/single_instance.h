#pragma once
// One program per user and data folder. The first start holds a lock file for its whole run
// (the kernel lets go of it when the process ends, also after a crash, so no stale lock is
// left) and listens on a Unix socket of the user's own; a later start finds the lock taken and
// asks the first, through the socket, to come to the front.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace korvane::platform {

class SingleInstance {
 public:
  enum class Claim {
    First,        // this process holds the lock
    Second,       // another process does
    Unavailable,  // the lock file cannot be opened: no check (the program goes on alone)
  };

  SingleInstance(std::filesystem::path lock_file, std::filesystem::path socket_path);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Takes the lock (the file is made when missing).
  Claim claim();
  // The first only: serves "raise" requests of processes of the same user, each by calling
  // on_raise on a thread of the listener's own, until the process ends. False when the socket
  // cannot be set up.
  bool listen(std::function<void()> on_raise);
  // A second start: asks the first to come to the front; true once it has said so, false when
  // it did not answer within the timeout (it may be still starting or hung).
  bool ask_first_to_raise(std::chrono::milliseconds timeout);

  const std::filesystem::path& socket_path() const { return socket_path_; }

 private:
  std::filesystem::path lock_file_;
  std::filesystem::path socket_path_;
  int lock_fd_ = -1;
};

// The socket beside the lock: in $XDG_RUNTIME_DIR (a folder of the user's own) when set and
// absolute, named after the data folder; else in the data folder itself.
std::filesystem::path instance_socket_path(const std::filesystem::path& data_dir,
                                           const std::string& runtime_dir);

}  // namespace korvane::platform
