/*
 * Starts a program with fork and exec and owns its process id until the child is reaped. The
 * argument and environment arrays are built before the fork, and a pipe tells the parent whether
 * exec failed. A pid_ of -1 means that nothing is owned; stop, a seen exit and a move all leave it
 * so, which keeps a reaped id from being signalled.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

extern char** environ;

namespace korvane::testing {

std::optional<ChildProcess> ChildProcess::start(const std::string& program,
                                                const std::vector<std::string>& argv,
                                                const Options& options) {
  const std::vector<std::string>& extra_env = options.extra_env;
  std::vector<std::string> env_strings;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    bool replaced = false;
    for (const std::string& extra : extra_env) {
      // The name keeps its '=', so "PATH=/x" replaces "PATH=..." but not "PATHEXT=...".
      std::string_view name = std::string_view(extra).substr(0, extra.find('=') + 1);
      if (text.starts_with(name)) replaced = true;
    }
    if (!replaced) env_strings.emplace_back(text);
  }
  env_strings.insert(env_strings.end(), extra_env.begin(), extra_env.end());

  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env;
  // The pointers are taken after the last insertion, because growing env_strings could move its
  // strings.
  for (std::string& entry : env_strings) env.push_back(entry.data());
  env.push_back(nullptr);

  // Failing exec reports its errno through this pipe; success closes it unwritten.
  int status_pipe[2];
  if (pipe2(status_pipe, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) {
    close(status_pipe[0]);
    close(status_pipe[1]);
    return std::nullopt;
  }
  if (pid == 0) {
    // Only async-signal-safe calls from here on. A test that dies takes its helpers along.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, no death signal would ever come; the changed
    // parent id reveals it.
    if (getppid() != parent) _exit(127);
    int null_fd = open("/dev/null", O_RDWR);
    dup2(options.stdin_fd >= 0 ? options.stdin_fd : null_fd, 0);
    dup2(options.stdout_fd >= 0 ? options.stdout_fd : null_fd, 1);
    dup2(null_fd, 2);
    // Clears close-on-exec so that the descriptor survives execve.
    if (options.keep_fd >= 0) fcntl(options.keep_fd, F_SETFD, 0);
    execve(program.c_str(), args.data(), env.data());
    int error = errno;
    ssize_t ignored = write(status_pipe[1], &error, sizeof error);
    (void)ignored;
    _exit(127);
  }
  // While the parent held this end open, the read below would never see the end of the pipe after
  // a successful exec.
  close(status_pipe[1]);
  int error = 0;
  ssize_t got = 0;
  do {
    got = read(status_pipe[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  close(status_pipe[0]);
  if (got > 0) {
    // The failed child is already exiting; waiting for it leaves no zombie.
    waitpid(pid, nullptr, 0);
    return std::nullopt;
  }
  return ChildProcess(pid);
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // The child owned so far must be ended first, or its id would be lost.
    stop();
    pid_ = std::exchange(other.pid_, -1);
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  stop();
}

void ChildProcess::stop() {
  // kill with 0 or -1 would signal a whole group of processes instead of one child.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int status = 0;
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > give_up) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  pid_ = -1;
}

std::optional<int> ChildProcess::wait_for_exit(int timeout_ms) {
  if (pid_ <= 0) return std::nullopt;
  auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  int status = 0;
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    // pid_ is kept on a timeout, so the caller may wait again and the destructor still ends the
    // child.
    if (std::chrono::steady_clock::now() > give_up) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  pid_ = -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child ended by SIGKILL (9) gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return std::nullopt;
}

std::optional<std::string> find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!dirs.empty()) {
    std::size_t end = dirs.find(':');
    // With "/usr/bin:/bin" the first candidate lies in /usr/bin; after the last entry `end` is
    // npos and the loop stops.
    std::filesystem::path candidate = std::filesystem::path(dirs.substr(0, end)) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    if (end == std::string_view::npos) break;
    dirs.remove_prefix(end + 1);
  }
  return std::nullopt;
}

}  // namespace korvane::testing
