/*
 * Reads process details from Linux's /proc. read_tree first collects a reading for each numbered
 * entry, then keeps the processes whose chain of parents leads to the root. Processes may exit
 * between listing and reading, so one that cannot be opened is left out instead of raising an
 * error.
 */
#include "support/process_tree.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace korvane::testing {

std::optional<ProcessReading> read_process(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The name sits in brackets and may hold spaces and brackets of its own.
  const std::size_t open = text.find('(');
  const std::size_t close = text.rfind(')');
  // A file that did not open leaves the text empty and ends here. The 2 skips the closing bracket
  // and the space after it.
  if (open == std::string::npos || close == std::string::npos || close + 2 > text.size()) {
    return std::nullopt;
  }
  ProcessReading reading;
  reading.name = text.substr(open + 1, close - open - 1);
  std::istringstream fields(text.substr(close + 2));
  std::vector<std::string> values;
  for (std::string field; fields >> field;) values.push_back(field);
  // After the name: state(3) ppid(4) ... utime(14) stime(15), numbered from the pid as 1.
  if (values.size() < 13) return std::nullopt;
  // values[0] is field 3, so field n is values[n - 3]: the parent is values[1], and the two CPU
  // times are values[11] and values[12].
  reading.parent = static_cast<pid_t>(std::stol(values[1]));
  reading.cpu_ticks = std::stoull(values[11]) + std::stoull(values[12]);
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // stoull skips the padding and stops at the unit, so "VmRSS:   1234 kB" gives 1234; without
    // such a line rss_kib stays 0.
    if (line.starts_with("VmRSS:")) reading.rss_kib = std::stoull(line.substr(6));
  }
  return reading;
}

std::map<pid_t, ProcessReading> read_tree(pid_t root) {
  std::map<pid_t, ProcessReading> all;
  std::error_code error;
  for (std::filesystem::directory_iterator entry("/proc", error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    // Skips entries that are not processes, such as "self" and "meminfo".
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (auto reading = read_process(std::stoi(name))) all[std::stoi(name)] = *reading;
  }
  std::map<pid_t, ProcessReading> tree;
  for (const auto& [pid, reading] : all) {
    // Climbs parent by parent until it meets root, a pid missing from the snapshot, or pid 1 or 0.
    // If 40 has parent 30 and 30 has parent 20, read_tree(20) keeps 40 after two steps.
    for (pid_t at = pid; at > 1;) {
      if (at == root) {
        tree[pid] = reading;
        break;
      }
      const auto up = all.find(at);
      if (up == all.end()) break;
      at = up->second.parent;
    }
  }
  return tree;
}

std::optional<std::string> environment_value(pid_t pid, const std::string& variable) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  // The equals sign keeps a search for PATH from matching PATHEXT. Entries in environ end with a
  // zero byte, not a line feed.
  const std::string key = variable + "=";
  for (std::string entry; std::getline(in, entry, '\0');) {
    if (entry.starts_with(key)) return entry.substr(key.size());
  }
  return std::nullopt;
}

}  // namespace korvane::testing
