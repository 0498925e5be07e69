#pragma once
// Processes as /proc lists them: a process's name, parent, CPU time and resident memory, the
// tree of processes under one, and a variable of a process's environment.

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace korvane::testing {

struct ProcessReading {
  std::string name;
  pid_t parent = 0;
  std::uint64_t cpu_ticks = 0;  // user + system
  std::uint64_t rss_kib = 0;
};

// None once the process has gone.
std::optional<ProcessReading> read_process(pid_t pid);

// The process `root` and every process under it, by pid.
std::map<pid_t, ProcessReading> read_tree(pid_t root);

// None when the variable is not set or the environment cannot be read.
std::optional<std::string> environment_value(pid_t pid, const std::string& variable);

}  // namespace korvane::testing
