/*
 * Starts the tool as a child process with its three standard streams redirected to files, waits
 * for it to end, and only then reads the two output files into the result. Because the outputs go
 * to files and not pipes, the tool can write any amount without waiting for a reader. The files
 * live in a temporary folder that lasts as long as the call.
 */
#pragma once
// Runs the built kvtool (KV_KVTOOL_PATH) with arguments, optionally feeding a file to its
// standard input, and collects its exit code and both outputs. No shell is involved.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace korvane::testing {

struct ToolRun {
  // Stays -1 when the process couldn't be started or was ended by a signal, so it can't be taken
  // for a real exit code.
  int exit_code = -1;
  std::string out;
  std::string err;
};

inline ToolRun run_kvtool(const std::vector<std::string>& args,
                          const std::string& stdin_path = "/dev/null") {
  TempDir dir;
  const std::string out_path = (dir / "out").string();
  const std::string err_path = (dir / "err").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, stdin_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  std::vector<std::string> argv_strings = {KV_KVTOOL_PATH};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into argv_strings, which must not grow or change after this. The list is
  // closed with a null pointer, as exec needs.
  for (std::string& arg : argv_strings) argv.push_back(arg.data());
  argv.push_back(nullptr);
  ToolRun run;
  pid_t pid = 0;
  if (posix_spawn(&pid, KV_KVTOOL_PATH, &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  run.out = read_file(out_path);
  run.err = read_file(err_path);
  return run;
}

}  // namespace korvane::testing
