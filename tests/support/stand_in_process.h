#pragma once
// A process that only exists to be looked at: a copy of the shell under a chosen file name
// and with a chosen command line, waiting on a pipe. It ends with the pipe, so also when the
// test dies before its teardown.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace korvane::testing {

class StandInProcess {
 public:
  // Copies /bin/sh to `program` and runs it with `argv` (argv[0] included; the shell's own
  // arguments are slipped in after it), `extra_env` ("NAME=value") added to its environment.
  // pid() is 0 when it could not start.
  StandInProcess(const std::filesystem::path& program, std::vector<std::string> argv,
                 std::vector<std::string> extra_env = {});
  ~StandInProcess();
  StandInProcess(const StandInProcess&) = delete;
  StandInProcess& operator=(const StandInProcess&) = delete;

  long pid() const { return process_ ? process_->pid() : 0; }

 private:
  std::optional<ChildProcess> process_;
  int pipe_write_ = -1;
};

}  // namespace korvane::testing
