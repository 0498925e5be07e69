#pragma once
// `kvtool invoke` as a running program, for the sessions whose next call depends on what a
// background task has sent: calls go to its standard input one at a time, its standard
// output is read line by line as it comes, its standard error is kept in a file. Every wait
// has a limit; none sleeps for a fixed time.
//
//   KvtoolSession session({"--data", dir});
//   session.send("account_begin_link");
//   auto reply = session.next_line();
//   auto seen = session.read_until([](const std::string& l) { return l.starts_with("{\"ev"); });
//   EXPECT_EQ(session.finish(), 0);

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace korvane::testing {

class KvtoolSession {
 public:
  // Runs `kvtool invoke ARGS...` with the test's environment.
  explicit KvtoolSession(const std::vector<std::string>& args);
  ~KvtoolSession();
  KvtoolSession(const KvtoolSession&) = delete;
  KvtoolSession& operator=(const KvtoolSession&) = delete;

  bool started() const { return pid_ > 0; }
  // One line of input (the line feed is added).
  void send(const std::string& line);
  // The next line of output, without its line feed; none at the end of the output or when
  // none came within the limit.
  std::optional<std::string> next_line(std::chrono::milliseconds limit = std::chrono::seconds(60));
  // The lines read until one satisfies `wanted` (included); none when the output ended or
  // the limit passed first.
  std::optional<std::vector<std::string>> read_until(
      const std::function<bool(const std::string&)>& wanted,
      std::chrono::milliseconds limit = std::chrono::seconds(60));
  // Closes the input, reads the rest of the output and waits for the exit: the exit code
  // (-1 when it did not exit on its own).
  int finish();

  // Every line read so far, and standard error as written so far.
  const std::vector<std::string>& lines() const { return lines_; }
  std::string err() const;

 private:
  TempDir dir_;
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string pending_;
  std::vector<std::string> lines_;
  bool ended_ = false;
  int exit_code_ = -1;
};

}  // namespace korvane::testing
