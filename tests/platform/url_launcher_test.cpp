/*
 * Runs open_with_system_handler against a private desktop setup and checks what the chosen handler
 * receives. The fixture writes a handler script, its desktop entry and the default associations
 * into a temporary directory, then points the XDG variables there. The handler appends its
 * arguments to a file, which opened() polls, because the launch and the handler's work are not
 * synchronous. TearDown puts the environment back.
 */
#include "platform/url_launcher.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace korvane::platform {
namespace {

using korvane::testing::read_file;
using korvane::testing::TempDir;
using korvane::testing::write_file;

// A desktop of its own: one handler for web addresses, mail and folders that writes each
// argument it gets on a line of "opened.txt".
class UrlLauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto data = dir_ / "data";
    const auto config = dir_ / "config";
    std::filesystem::create_directories(data / "applications");
    std::filesystem::create_directories(config);
    handler_ = dir_ / "handler.sh";
    // "$@" in quotes keeps an argument with spaces in one piece, so a target that was split on the
    // way shows up as extra lines. The file is opened for appending because several handler runs
    // share it.
    write_file(handler_, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" +
                             (dir_ / "opened.txt").string() + "'\n");
    chmod(handler_.c_str(), 0755);
    write_file(data / "applications" / "kv-test-handler.desktop",
               "[Desktop Entry]\nType=Application\nName=Test handler\nExec=" + handler_.string() +
                   " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;"
                   "x-scheme-handler/mailto;inode/directory;\n");
    write_file(config / "mimeapps.list",
               "[Default Applications]\nx-scheme-handler/http=kv-test-handler.desktop\n"
               "x-scheme-handler/https=kv-test-handler.desktop\n"
               "x-scheme-handler/mailto=kv-test-handler.desktop\n"
               "inode/directory=kv-test-handler.desktop\n");
    set_env("XDG_DATA_HOME", data);
    // The system-wide directories are replaced as well, so the handlers installed on the machine
    // stay out of the lookup.
    set_env("XDG_DATA_DIRS", data);
    set_env("XDG_CONFIG_HOME", config);
    set_env("XDG_CONFIG_DIRS", config);
  }

  // Later tests start programs that inherit this process's environment: leave it as it was.
  void TearDown() override {
    // Entries are restored in the order they were saved, so each name is to be set once per test;
    // with two entries the later one, holding a test value, would win.
    for (const auto& [name, value] : saved_env_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

  void set_env(const std::string& name, const std::filesystem::path& value) {
    const char* old = std::getenv(name.c_str());
    // The old value is copied before setenv, which may invalidate the pointer from getenv. An
    // unset variable is kept as nullopt, apart from one that is set but empty.
    saved_env_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name.c_str(), value.c_str(), 1);
  }

  // The handler runs on its own; wait for the lines it is expected to write.
  std::vector<std::string> opened(std::size_t expected) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<std::string> lines;
    while (std::chrono::steady_clock::now() < give_up) {
      // The whole file is read again in each round, so lines from the round before must go or they
      // would count twice.
      lines.clear();
      const std::string text = read_file(dir_ / "opened.txt");
      std::size_t start = 0;
      // Only text closed by a newline counts: "a\nb" yields just "a", and the unfinished "b" is
      // left for a later round.
      for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
      }
      if (lines.size() >= expected) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // After the 20 seconds this returns whatever has arrived, so the caller's comparison shows
    // what is missing.
    return lines;
  }

  TempDir dir_;
  std::filesystem::path handler_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
};

TEST_F(UrlLauncherTest, HandsEachTargetWholeToItsHandler) {
  // A shell that evaluated this name would run touch and leave a file called "no" in its working
  // directory; the last check of the test looks for it.
  const auto folder = dir_ / "a folder; $(touch no)";
  std::filesystem::create_directories(folder);
  struct Case {
    std::string target;
    std::string arrives;
  };
  const std::vector<Case> cases = {
      {"https://example.com/a b?c=1&d='x'#$(id)", "https://example.com/a b?c=1&d='x'#$(id)"},
      {"http://127.0.0.1:9/`uname`;ls", "http://127.0.0.1:9/`uname`;ls"},
      {"mailto:someone@example.com?subject=a%20b", "mailto:someone@example.com?subject=a%20b"},
      // A path goes as the path itself, also to a handler that takes addresses.
      {folder.string(), folder.string()},
  };
  for (const Case& c : cases) EXPECT_TRUE(open_with_system_handler(c.target)) << c.target;
  std::vector<std::string> expected;
  for (const Case& c : cases) expected.push_back(c.arrives);
  // Each handler runs on its own, so they may finish in any order.
  std::vector<std::string> arrived = opened(cases.size());
  std::sort(expected.begin(), expected.end());
  std::sort(arrived.begin(), arrived.end());
  EXPECT_EQ(arrived, expected);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "no"));
}

TEST_F(UrlLauncherTest, ReportsTargetsWithoutAHandler) {
  // The explicit length of 8 keeps the NUL and the text behind it in the string; built from the
  // bare literal it would end after "nul".
  for (const std::string& target :
       std::vector<std::string>{"kvtest-unknown:thing", "", std::string("nul\0byte", 8)}) {
    EXPECT_FALSE(open_with_system_handler(target)) << target;
  }
}

}  // namespace
}  // namespace korvane::platform
