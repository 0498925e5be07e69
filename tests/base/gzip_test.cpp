/*
 * Compresses inputs from empty to two million bytes and checks the header, the stored length and a
 * round trip through the project's own decompressor. Where a gzip program is found, it tests the
 * same bytes as a second opinion.
 */
#include "base/gzip.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "share/gunzip.h"
#include "support/child_process.h"
#include "support/frames.h"
#include "support/temp_dir.h"

namespace korvane::base {
namespace {

using testing::Bytes;
using testing::gunzip;

TEST(Gzip, OneMemberWithTheFixedHeaderThatStandardReadersAccept) {
  const Bytes header = testing::hex("1F 8B 08 00 00 00 00 00 02 FF");
  const std::optional<std::string> gzip_program = testing::find_program("gzip");
  struct Case {
    const char* what;
    Bytes input;
  };
  const Case cases[] = {
      {"empty", {}},
      {"one byte", {0x42}},
      {"text", testing::hex("4B 56 52 58 01 00 0C 00")},
      {"incompressible, several output chunks", testing::random_bytes(300'000, 7)},
      {"very compressible", Bytes(2'000'000, 0)},
  };
  for (const Case& c : cases) {
    auto result = gzip_bytes(c.input);
    ASSERT_TRUE(std::holds_alternative<Bytes>(result)) << c.what;
    const Bytes& gz = std::get<Bytes>(result);
    // A 10-byte header plus an 8-byte trailer is the least a member can hold. This must stop the
    // test, as the lines below index from both ends.
    ASSERT_GE(gz.size(), 18u) << c.what;
    EXPECT_EQ(Bytes(gz.begin(), gz.begin() + 10), header) << c.what;
    // The length is stored low byte first: 300,000 is E0 93 04 00. The top byte is widened before
    // its shift, since 24 places could reach the sign bit of an int.
    const std::uint32_t size = gz[gz.size() - 4] | gz[gz.size() - 3] << 8 |
                               gz[gz.size() - 2] << 16 | std::uint32_t{gz[gz.size() - 1]} << 24;
    EXPECT_EQ(size, c.input.size()) << c.what;
    EXPECT_EQ(gunzip(gz), c.input) << c.what;
    if (gzip_program) {
      testing::TempDir dir;
      testing::write_file(dir / "slice.gz", std::string(gz.begin(), gz.end()));
      // The quotes keep a path with spaces as one shell word.
      const std::string command = *gzip_program + " -t '" + (dir / "slice.gz").string() + "'";
      EXPECT_EQ(std::system(command.c_str()), 0) << c.what;
    }
  }
}

}  // namespace
}  // namespace korvane::base
