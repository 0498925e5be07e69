#include "base/file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <variant>

#include "support/temp_dir.h"

namespace korvane::base {
namespace {

namespace fs = std::filesystem;
using korvane::testing::TempDir;
using korvane::testing::write_file;

std::string outcome(const std::variant<std::string, ReadFailure>& read) {
  if (const auto* failure = std::get_if<ReadFailure>(&read)) return "error: " + failure->message;
  return "read: " + std::get<std::string>(read);
}

// Only regular files are read: a FIFO or a device would block the reader or never end.
TEST(ReadWholeFile, RegularFilesOnlyAndWithinTheCap) {
  TempDir dir;
  write_file(dir / "plain.json", "{}");
  write_file(dir / "big.json", std::string(11, 'x'));
  fs::create_directory(dir / "folder.json");
  ASSERT_EQ(::mkfifo((dir / "x.json").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir / "z.json");
  fs::create_symlink("plain.json", dir / "link.json");
  struct Case {
    const char* name;
    std::size_t cap;
    std::string expected;
  };
  const Case cases[] = {
      {"plain.json", kMaxWholeFileBytes, "read: {}"},
      {"link.json", kMaxWholeFileBytes, "read: {}"},
      {"big.json", 11, "read: xxxxxxxxxxx"},
      {"big.json", 10, "error: File too large (os error 27)"},
      {"missing.json", kMaxWholeFileBytes, "error: No such file or directory (os error 2)"},
      {"folder.json", kMaxWholeFileBytes, "error: Is a directory (os error 21)"},
      {"x.json", kMaxWholeFileBytes, "error: Not a regular file"},
      {"z.json", kMaxWholeFileBytes, "error: Not a regular file"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(read_whole_file(dir / c.name, c.cap)), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace korvane::base
