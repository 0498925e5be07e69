/*
 * Starts the tool with its standard input and output on pipes and its standard error in a file of
 * the session's temporary folder. Output arrives in chunks that gather in one buffer, from which
 * lines are cut one at a time and also kept in a list. Closing the input is how a session is told
 * to end; finishing then drains the output before it collects the exit status. A session dropped
 * without finishing is killed and reaped.
 */
#include "support/kvtool_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

extern char** environ;

namespace korvane::testing {

KvtoolSession::KvtoolSession(const std::vector<std::string>& args) {
  int in[2];
  int out[2];
  // Close-on-exec keeps the child from inheriting the parent's pipe ends; holding the write end of
  // its own input, it would not see that input end.
  if (pipe2(in, O_CLOEXEC) != 0) return;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies made by dup2 on 0 and 1 do not carry close-on-exec, so these stay open in the
  // program.
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  const std::string err_path = (dir_ / "err").string();
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  std::vector<std::string> argv_strings = {KV_KVTOOL_PATH, "invoke"};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into argv_strings, which must not change or go away before the spawn.
  for (std::string& arg : argv_strings) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // On failure pid_ stays -1, which is what started() and finish() look at.
  if (posix_spawn(&pid, KV_KVTOOL_PATH, &actions, nullptr, argv.data(), environ) == 0) pid_ = pid;
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  // With the parent's copy of the write end gone, reading reports the end once the child's side is
  // closed.
  close(out[1]);
  input_ = in[1];
  output_ = out[0];
}

KvtoolSession::~KvtoolSession() {
  if (pid_ > 0 && !ended_) {
    if (input_ >= 0) close(input_);
    input_ = -1;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (input_ >= 0) close(input_);
  if (output_ >= 0) close(output_);
}

void KvtoolSession::send(const std::string& line) {
  if (input_ < 0) return;
  const std::string text = line + "\n";
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = write(input_, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    written += static_cast<std::size_t>(n);
  }
}

// Buffered lines are looked at before the clock, so a line already received is returned even with
// a limit of zero. With "a\nb" pending, "a" is returned and "b" waits for its line feed.
std::optional<std::string> KvtoolSession::next_line(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const std::size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      lines_.push_back(line);
      return line;
    }
    if (output_ < 0) return std::nullopt;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd ready{output_, POLLIN, 0};
    const int polled = poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return std::nullopt;
    char buffer[4096];
    const ssize_t n = read(output_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A closed output is remembered as -1, so later calls return at once instead of polling.
      close(output_);
      output_ = -1;
      continue;
    }
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
}

std::optional<std::vector<std::string>> KvtoolSession::read_until(
    const std::function<bool(const std::string&)>& wanted, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::vector<std::string> seen;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // One deadline covers all the lines; once it has passed, a limit of zero still lets buffered
    // lines through.
    auto line = next_line(std::max(left, std::chrono::milliseconds(0)));
    if (!line) return std::nullopt;
    seen.push_back(*line);
    if (wanted(*line)) return seen;
  }
}

int KvtoolSession::finish() {
  if (pid_ <= 0) return -1;
  if (input_ >= 0) close(input_);
  input_ = -1;
  // Draining comes before waitpid: a child blocked on a full output pipe could not exit.
  while (next_line()) {
  }
  // Output still open: the session hangs instead of ending with its input.
  if (output_ >= 0) kill(pid_, SIGKILL);
  if (!ended_) {
    int status = 0;
    // A child ended by a signal has no exit status, so exit_code_ keeps its -1.
    if (waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status)) exit_code_ = WEXITSTATUS(status);
    // Keeps the destructor from killing or waiting for a pid that is already reaped.
    ended_ = true;
  }
  return exit_code_;
}

std::string KvtoolSession::err() const {
  return read_file(dir_ / "err");
}

}  // namespace korvane::testing
