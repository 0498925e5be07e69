/*
 * Checks reading a file whole under a byte cap and reading an open file in pieces under a cap.
 * Helpers turn the returned variants into strings, so one comparison covers which alternative came
 * back and its message. The last test keeps a single handle open through two rewinds and a
 * rewrite, so its steps depend on their order.
 */
#include "base/file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <variant>

#include "support/hostile_files.h"
#include "support/temp_dir.h"

namespace korvane::base {
namespace {

namespace fs = std::filesystem;
using korvane::testing::FileKind;
using korvane::testing::TempDir;
using korvane::testing::write_file;

std::string outcome(const std::variant<std::string, ReadFailure>& read) {
  if (const auto* failure = std::get_if<ReadFailure>(&read)) {
    return std::string(failure->refused ? "refused: " : "error: ") + failure->message;
  }
  return "read: " + std::get<std::string>(read);
}

// Only regular files are read: a FIFO or a device would block the reader or never end. A
// missing file is an error but no refusal: there is nothing wrong in its place.
TEST(ReadWholeFile, RegularFilesOnlyAndWithinTheCap) {
  TempDir dir;
  write_file(dir / "plain.json", "{}");
  // Eleven bytes: a cap of 11 lets the file through and a cap of 10 refuses it, so the cap is
  // inclusive.
  write_file(dir / "big.json", std::string(11, 'x'));
  // Link targets are relative, so they resolve inside the temporary directory and not the working
  // directory.
  fs::create_symlink("plain.json", dir / "link.json");
  fs::create_symlink("missing.json", dir / "dangling.json");
  struct Case {
    const char* name;
    std::size_t cap;
    std::string expected;
  };
  const Case cases[] = {
      {"plain.json", kMaxWholeFileBytes, "read: {}"},
      {"link.json", kMaxWholeFileBytes, "read: {}"},
      {"big.json", 11, "read: xxxxxxxxxxx"},
      {"big.json", 10, "refused: File too large (os error 27)"},
      {"missing.json", kMaxWholeFileBytes, "error: No such file or directory (os error 2)"},
      {"dangling.json", kMaxWholeFileBytes, "error: No such file or directory (os error 2)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(read_whole_file(dir / c.name, c.cap)), c.expected) << c.name;
  }
}

TEST(ReadWholeFile, RefusesWhatIsNotARegularFileWithinItsCap) {
  constexpr std::size_t kCap = 1 << 20;
  for (FileKind kind : testing::kFileKinds) {
    // A new directory for each kind, because all kinds are placed under the same file name.
    TempDir dir;
    testing::place_file(dir / "file.json", kind, kCap, "{\"a\":1}");
    const std::string expected =
        kind == FileKind::Good ? "read: {\"a\":1}" : "refused: " + testing::refusal_reason(kind);
    EXPECT_EQ(outcome(read_whole_file(dir / "file.json", kCap)), expected)
        << testing::file_kind_name(kind);
  }
}

// Appends just the n bytes of each read, since the last piece can be short: ten bytes in full
// pieces of 3 arrive as 3, 3, 3 and 1, then 0 ends the loop. A failure drops the text gathered so
// far.
std::string read_all(InputFile& file, std::size_t piece) {
  std::string out;
  std::string buffer(piece, '\0');
  for (;;) {
    auto got = file.read_some(buffer);
    if (auto* failure = std::get_if<ReadFailure>(&got)) return "failed: " + failure->message;
    const std::size_t n = std::get<std::size_t>(got);
    if (n == 0) return out;
    out.append(buffer.data(), n);
  }
}

TEST(InputFile, ReadsInPiecesRewindsAndStopsAFileThatGrowsPastItsCap) {
  TempDir dir;
  write_file(dir / "log.txt", "0123456789");
  auto opened = InputFile::open(dir / "log.txt", 12);
  ASSERT_TRUE(std::holds_alternative<InputFile>(opened));
  InputFile& file = std::get<InputFile>(opened);
  EXPECT_EQ(file.size(), 10u);
  EXPECT_EQ(read_all(file, 3), "0123456789");
  // An empty optional means success. Without the rewind the next pass would start at the end of
  // the file.
  EXPECT_FALSE(file.rewind().has_value());
  EXPECT_EQ(read_all(file, 4), "0123456789");

  // Written to after it was measured: the reader stops at the cap rather than read on.
  EXPECT_FALSE(file.rewind().has_value());
  // Thirteen bytes against the cap of 12. The 64-byte buffer below has room for all of them, so
  // the cap has to hold within a single read too.
  write_file(dir / "log.txt", "0123456789abc");
  EXPECT_EQ(read_all(file, 64), "failed: File too large (os error 27)");
}

}  // namespace
}  // namespace korvane::base
