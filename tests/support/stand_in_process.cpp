#include "support/stand_in_process.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace korvane::testing {

namespace {
constexpr int kStartTimeoutMs = 10000;
}  // namespace

StandInProcess::StandInProcess(const std::filesystem::path& program, std::vector<std::string> argv,
                               std::vector<std::string> extra_env) {
  std::error_code ec;
  std::filesystem::copy_file("/bin/sh", program, ec);
  int input[2];
  int ready[2];
  if (ec || argv.empty() || pipe2(input, O_CLOEXEC) != 0) return;
  if (pipe2(ready, O_CLOEXEC) != 0) {
    close(input[0]);
    close(input[1]);
    return;
  }
  // The process's command line can be read only once exec has finished: the parent of a
  // spawn is let go earlier. The shell's first line tells that it has.
  argv.insert(argv.begin() + 1, {"-c", "echo; read line"});
  ChildProcess::Options options;
  options.stdin_fd = input[0];
  options.stdout_fd = ready[1];
  options.extra_env = std::move(extra_env);
  process_ = ChildProcess::start(program.string(), argv, options);
  close(input[0]);
  close(ready[1]);
  pipe_write_ = input[1];
  pollfd started{ready[0], POLLIN, 0};
  char byte = 0;
  if (!process_ || poll(&started, 1, kStartTimeoutMs) != 1 || read(ready[0], &byte, 1) != 1) {
    process_.reset();
  }
  close(ready[0]);
}

StandInProcess::~StandInProcess() {
  if (pipe_write_ >= 0) close(pipe_write_);
}

}  // namespace korvane::testing
