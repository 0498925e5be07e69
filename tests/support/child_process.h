#pragma once
// A helper program a test starts (a display server, a window manager, a stand-in process),
// ended and reaped when it goes out of scope, and sent SIGTERM when the test process dies.

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvane::testing {

class ChildProcess {
 public:
  struct Options {
    std::vector<std::string> extra_env;  // "NAME=value", added to the test's environment
    int keep_fd = -1;                    // stays open in the child under its number
    int stdin_fd = -1;                   // else /dev/null
    int stdout_fd = -1;                  // else /dev/null; standard error always is
  };
  // Runs `program` (a path) with `argv` (argv[0] included). None when it cannot start.
  static std::optional<ChildProcess> start(const std::string& program,
                                           const std::vector<std::string>& argv,
                                           const Options& options);

  ChildProcess(ChildProcess&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // SIGTERM, then SIGKILL when it has not ended within a few seconds.
  ~ChildProcess();

  pid_t pid() const { return pid_; }
  // Waits up to timeout_ms for the child to end by itself: its exit status (128 + the signal
  // when a signal ended it), or none while it still runs.
  std::optional<int> wait_for_exit(int timeout_ms);

 private:
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  void stop();
  pid_t pid_;
};

// The full path of a program found on PATH; none when it is not installed.
std::optional<std::string> find_program(const std::string& name);

}  // namespace korvane::testing
