// kvtool png: raw RGBA in, the encoder's PNG file out; a size that does not match is a
// usage error and writes nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/png_encoder.h"
#include "support/temp_dir.h"
#include "tools/kvtool_runner.h"

namespace korvane::testing {
namespace {

TEST(KvtoolPng, EncodesMatchingFilesAndRefusesOthers) {
  TempDir dir;
  const std::string pixels = dir / "pixels.rgba";
  // The length is given because the data holds zero bytes, at which the string would otherwise
  // end. Twelve bytes are three RGBA pixels.
  write_file(pixels, std::string("\xFF\x00\x00\xFF\x00\xFF\x00\x80\x00\x00\xFF\x00", 12));
  const std::vector<std::uint8_t> rgba = {0xFF, 0, 0, 0xFF, 0, 0xFF, 0, 0x80, 0, 0, 0xFF, 0};
  // std::get throws if the encoder returned anything but bytes, which fails the test before any
  // run.
  const auto expected = std::get<platform::PngBytes>(platform::encode_png(3, 1, rgba));

  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exit_code;
    bool writes;
  };
  // At 4 bytes a pixel, the 12 bytes fit 3 x 1 and 1 x 3, while 2 x 2 needs 16 and 1 x 2 needs 8.
  // 4294967296 is 2^32, one more than 32 bits can hold. Bad arguments end with 2, files that can't
  // be read or written with 1. Each case has its own output name, so a file left by one can't
  // satisfy another.
  const Case cases[] = {
      {"3 x 1", {"png", "3", "1", pixels, dir / "row.png"}, 0, true},
      {"1 x 3", {"png", "1", "3", pixels, dir / "column.png"}, 0, true},
      {"too few bytes for 2 x 2", {"png", "2", "2", pixels, dir / "short.png"}, 2, false},
      {"too many bytes for 1 x 2", {"png", "1", "2", pixels, dir / "long.png"}, 2, false},
      {"zero width", {"png", "0", "3", pixels, dir / "zero.png"}, 2, false},
      {"width not a number", {"png", "3x", "1", pixels, dir / "text.png"}, 2, false},
      {"width beyond 32 bits", {"png", "4294967296", "1", pixels, dir / "big.png"}, 2, false},
      {"missing argument", {"png", "3", "1", pixels}, 2, false},
      {"missing input", {"png", "3", "1", dir / "absent.rgba", dir / "absent.png"}, 1, false},
      {"unwritable output", {"png", "3", "1", pixels, dir / "no" / "such" / "x.png"}, 1, false},
  };
  for (const Case& c : cases) {
    ToolRun run = run_kvtool(c.args);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.name << ": " << run.err;
    // The case with a missing argument has no output path at index 4.
    if (c.args.size() < 5) continue;
    const std::filesystem::path out = c.args[4];
    EXPECT_EQ(std::filesystem::exists(out), c.writes) << c.name;
    // Standard error is empty exactly when the file was written.
    EXPECT_EQ(run.err.empty(), c.writes) << c.name << ": " << run.err;
  }
  const std::string row = read_file(dir / "row.png");
  EXPECT_EQ(std::vector<std::uint8_t>(row.begin(), row.end()), expected);
}

}  // namespace
}  // namespace korvane::testing
