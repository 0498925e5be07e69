#pragma once
// A table of kvtool runs: each case's arguments, exit code, exact standard output and the
// start of its standard error (which must be empty when no start is given).

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "tools/kvtool_runner.h"

namespace korvane::testing {

struct ToolCase {
  const char* name;
  std::vector<std::string> args;
  int exit_code;
  std::string out;
  std::string err_prefix = {};
};

inline void expect_kvtool_cases(std::span<const ToolCase> cases) {
  for (const ToolCase& c : cases) {
    ToolRun run = run_kvtool(c.args);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.name << ": " << run.err;
    EXPECT_EQ(run.out, c.out) << c.name;
    EXPECT_TRUE(run.err.starts_with(c.err_prefix)) << c.name << ": " << run.err;
    if (c.err_prefix.empty()) {
      EXPECT_EQ(run.err, "") << c.name;
    }
  }
}

}  // namespace korvane::testing
