/*
 * Checks the way from a rectangle on a page to a picture on disk: scaling to screen pixels,
 * joining with the meter's rectangle, clipping to the screen, choosing folder and file name, and
 * writing the PNG. The geometry tests are plain tables of numbers, including NaN, infinity and
 * values far outside 32 bits. The folder tests change the user-dirs file or the environment and
 * ask again, so they depend on state shared by the whole process and have to put it back.
 */
#include "platform/screenshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "support/hostile_files.h"
#include "support/png_reader.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace korvane::platform {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Left and right edges are scaled and rounded on their own, and the width is their difference, at
// least 1. At 125 % a span from 3 to 6 becomes 3.75 and 7.5, rounded to 4 and 8, so it is 4 wide
// at 1004. A scale that is not a positive finite number counts as 1. With a huge negative origin
// both edges clamp to the same value, which leaves a size of 1.
TEST(ScreenshotRectangle, PagePixelsScaleToScreenPixels) {
  struct Case {
    const char* name;
    PageRect page;
    double scale;
    ScreenRect expected;  // with the client origin at (1000, 500)
  };
  const Case cases[] = {
      {"150 %", {10, 20, 100, 50}, 1.5, {1015, 530, 150, 75}},
      {"100 %", {10, 20, 100, 50}, 1.0, {1010, 520, 100, 50}},
      {"width 0 is one pixel", {10, 20, 0, 50}, 1.0, {1010, 520, 1, 50}},
      {"height 0 is one pixel", {10, 20, 100, 0}, 2.0, {1020, 540, 200, 1}},
      {"negative width is one pixel", {10, 20, -30, 5}, 1.0, {1010, 520, 1, 5}},
      {"scale 0 is 1", {10, 20, 100, 50}, 0.0, {1010, 520, 100, 50}},
      {"negative scale is 1", {10, 20, 100, 50}, -2.0, {1010, 520, 100, 50}},
      {"infinite scale is 1", {10, 20, 100, 50}, kInf, {1010, 520, 100, 50}},
      {"NaN scale is 1", {10, 20, 100, 50}, kNaN, {1010, 520, 100, 50}},
      {"halves round away from zero", {0.5, 1.5, 1, 1}, 1.0, {1001, 502, 1, 1}},
      {"negative halves too: each edge rounds", {-0.5, -2.5, 3, 3}, 1.0, {999, 497, 4, 4}},
      {"125 % rounds each edge", {3, 3, 3, 3}, 1.25, {1004, 504, 4, 4}},
      {"NaN edges are 0", {kNaN, 0, kNaN, 10}, 1.0, {1000, 500, 1, 10}},
      {"edges beyond 32 bits are clamped",
       {0, 0, 1e300, 1e300},
       1.0,
       {1000, 500, 2147483647, 2147483647}},
      {"huge negative origin",
       {-1e300, -1e300, 10, 10},
       1.0,
       {1000 - 2147483648LL, 500 - 2147483648LL, 1, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(device_rectangle(1000, 500, c.page, c.scale), c.expected) << c.name;
  }
}

// The union is the smallest rectangle around both. In the first row the left edge is 10 and the
// right edge is max(600, 210) = 600, so the width is 590; the height is 350 - 20 = 330.
TEST(ScreenshotRectangle, MeterUnionAndScreenClip) {
  struct UnionCase {
    const char* name;
    ScreenRect picture;
    ScreenRect meter;
    std::optional<ScreenRect> expected;
  };
  const UnionCase unions[] = {
      {"meter to the left", {500, 300, 100, 50}, {10, 20, 200, 100}, ScreenRect{10, 20, 590, 330}},
      {"meter inside", {0, 0, 800, 600}, {100, 100, 10, 10}, ScreenRect{0, 0, 800, 600}},
      {"meter of size 0 still counts as a corner",
       {500, 300, 100, 50},
       {0, 0, 0, 0},
       ScreenRect{0, 0, 600, 350}},
  };
  for (const UnionCase& c : unions) EXPECT_EQ(union_with(c.picture, c.meter), c.expected) << c.name;

  struct ClipCase {
    const char* name;
    ScreenRect rect;
    std::optional<ScreenRect> expected;  // on a 1920 x 1080 screen
  };
  // Clipping moves the edges, not just the origin: -50 with width 100 ends at 50, so 50 pixels
  // remain from 0. A rectangle from -100 with height 100 ends exactly at 0 and has nothing left to
  // show. The last row needs 64-bit values, since its width does not fit in 32 signed bits.
  const ClipCase clips[] = {
      {"inside", {10, 20, 100, 50}, ScreenRect{10, 20, 100, 50}},
      {"the whole screen", {0, 0, 1920, 1080}, ScreenRect{0, 0, 1920, 1080}},
      {"hanging off the right and bottom", {1900, 1000, 100, 100}, ScreenRect{1900, 1000, 20, 80}},
      {"hanging off the left and top", {-50, -10, 100, 50}, ScreenRect{0, 0, 50, 40}},
      {"entirely off screen", {1920, 0, 10, 10}, std::nullopt},
      {"entirely above", {0, -100, 10, 100}, std::nullopt},
      {"gigapixels from a page become the screen",
       {-2147483648LL, -2147483648LL, 4294967295LL, 4294967295LL},
       ScreenRect{0, 0, 1920, 1080}},
  };
  for (const ClipCase& c : clips)
    EXPECT_EQ(clip_to_screen(c.rect, 1920, 1080), c.expected) << c.name;

  // A screen larger than the cap: its whole area is refused, a cap-sized part is not.
  EXPECT_EQ(clip_to_screen({0, 0, 16384, 8192}, 16384, 16384), std::nullopt);
  // 8192 * 8192 is 67,108,864 pixels and passes, while the refused area above is twice that. The
  // cap is on the clipped area, not on the size of the screen.
  EXPECT_EQ(clip_to_screen({0, 0, 8192, 8192}, 16384, 16384), (ScreenRect{0, 0, 8192, 8192}));
}

// Only a quoted value that is absolute or starts with $HOME is accepted, and $HOME is replaced by
// the folder passed in. A line ending of \r\n must not leave a stray character in the path.
TEST(ScreenshotNames, UserDirsFileGivesThePicturesFolder) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::filesystem::path> expected;
  };
  const Case cases[] = {
      {"under home",
       "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Pictures\"\n",
       "/home/ann/Pictures"},
      {"absolute", "XDG_PICTURES_DIR=\"/data/photos\"", "/data/photos"},
      {"translated with blanks", "XDG_PICTURES_DIR=\"$HOME/Mes images\"\r\n",
       "/home/ann/Mes images"},
      {"the last line wins", "XDG_PICTURES_DIR=\"/a\"\nXDG_PICTURES_DIR=\"/b\"\n", "/b"},
      {"missing", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", std::nullopt},
      {"home itself means disabled", "XDG_PICTURES_DIR=\"$HOME/\"\n", std::nullopt},
      {"relative is refused", "XDG_PICTURES_DIR=\"Pictures\"\n", std::nullopt},
      {"unquoted is refused", "XDG_PICTURES_DIR=$HOME/Pictures\n", std::nullopt},
      {"commented out", "# XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", std::nullopt},
      {"empty file", "", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pictures_dir_from_user_dirs(c.text, "/home/ann"), c.expected) << c.name;
  }
}

// The test program's HOME and XDG_CONFIG_HOME are folders of its own.
// Without a user-dirs file naming one, the XDG default: never the working folder.
TEST(ScreenshotNames, DefaultFolderIsUnderTheConfiguredPicturesFolderElseHomePictures) {
  // Both variables must be set, because building a path or string from a null pointer is
  // undefined.
  const std::filesystem::path config = std::getenv("XDG_CONFIG_HOME");
  const std::string home = std::getenv("HOME");
  const auto fallback = std::filesystem::path(home) / "Pictures" / "Korvane DPS Meter";
  EXPECT_EQ(pictures_screenshot_folder(), fallback) << "no user-dirs file";
  // Each write replaces the previous file and the folder is asked for again, so the answer has to
  // come from the file as it is now and not from an earlier read.
  testing::write_file(config / "user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
  EXPECT_EQ(pictures_screenshot_folder(),
            std::filesystem::path(home) / "Bilder" / "Korvane DPS Meter");
  testing::write_file(config / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n");
  EXPECT_EQ(pictures_screenshot_folder(), fallback) << "a file that does not name it";
  testing::write_file(config / "user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/\"\n");
  EXPECT_EQ(pictures_screenshot_folder(), fallback) << "disabled";
  // Removed so that later tests in this process start without a user-dirs file.
  std::filesystem::remove(config / "user-dirs.dirs");
}

// A refused file names no Pictures folder: the XDG default stands, as without a file.
TEST(ScreenshotNames, ARefusedUserDirsFileNamesNoFolder) {
  // Built from HOME, which the reader below leaves alone; it redirects only XDG_CONFIG_HOME, so
  // this stays the right answer for each kind of refused file.
  const std::string fallback =
      (std::filesystem::path(std::getenv("HOME")) / "Pictures" / "Korvane DPS Meter").string();
  testing::expect_refusals({
      .relative = "config/user-dirs.dirs",
      .cap = kMaxUserDirsBytes,
      .good_bytes = "XDG_PICTURES_DIR=\"/pictures\"\n",
      .target = kScreenshotLogTarget,
      .read =
          [](const std::filesystem::path& folder) {
            // The variable points at the prepared folder only while this lambda runs.
            testing::ScopedEnv env("XDG_CONFIG_HOME", (folder / "config").string());
            const auto pictures = pictures_screenshot_folder();
            return pictures ? pictures->string() : std::string("none");
          },
      .good = "/pictures/Korvane DPS Meter",
      .refused = [&](testing::FileKind) { return fallback; },
  });
}

TEST(ScreenshotNames, DefaultNameAndTheWarningText) {
  std::tm time{};
  // Years count from 1900 and months from 0, so 124 and 0 stand for January 2024, printed as
  // 202401.
  time.tm_year = 124;
  time.tm_mon = 0;
  time.tm_mday = 31;
  time.tm_hour = 23;
  time.tm_min = 5;
  time.tm_sec = 9;
  EXPECT_EQ(default_screenshot_file_name(time), "KORVANE_DPS_20240131_230509.png");

  struct Case {
    std::string path;
    std::string text;
  };
  // Quotes and backslashes inside the path get a backslash in front, so the closing quote of the
  // message stays unambiguous.
  const Case cases[] = {
      {"/home/ann/Pictures/a.png", "Screenshot not saved to \"/home/ann/Pictures/a.png\""},
      {"/x/say \"hi\".png", "Screenshot not saved to \"/x/say \\\"hi\\\".png\""},
      {"/x/back\\slash.png", "Screenshot not saved to \"/x/back\\\\slash.png\""},
  };
  for (const Case& c : cases) EXPECT_EQ(screenshot_not_saved_text(c.path), c.text);
}

TEST(ScreenshotFile, WritesThePngCreatingFoldersOrFails) {
  testing::TempDir dir;
  RgbaImage image{2, 1, {1, 2, 3, 255, 4, 5, 6, 255}};
  struct Case {
    const char* name;
    std::filesystem::path path;
    bool saved;
  };
  testing::write_file(dir / "file", "x");
  testing::write_file(dir / "old.png", "an older picture");
  // The order matters: the first row creates the Pictures folder that the last row then finds in
  // the way of its file.
  const Case cases[] = {
      {"new folders", dir / "Pictures" / "Korvane DPS Meter" / "a.png", true},
      {"replaces an existing file", dir / "old.png", true},
      {"a file in the way of the folder", dir / "file" / "a.png", false},
      {"a folder in the way of the file", dir / "Pictures", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(write_screenshot_png(c.path, image), c.saved) << c.name;
    // A refused write leaves no picture to decode.
    if (!c.saved) continue;
    const std::optional<testing::DecodedPng> png = testing::decode_png(testing::read_file(c.path));
    ASSERT_TRUE(png.has_value()) << c.name;
    // Decoding the file and comparing pixels also shows that the older, different content was
    // replaced completely.
    EXPECT_EQ(png->rgba, image.pixels) << c.name;
  }
  // An image without pixels is refused, and no empty file may be left behind.
  EXPECT_FALSE(write_screenshot_png(dir / "empty.png", RgbaImage{}));
  EXPECT_FALSE(std::filesystem::exists(dir / "empty.png"));
}

}  // namespace
}  // namespace korvane::platform
