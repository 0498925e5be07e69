// Screen capture against a real X server: windows painted in known colours, captured through
// the root window into a PNG file.
#include <gtest/gtest.h>

#include "app/commands/screenshot_task.h"
#include "platform/screenshot.h"
#include "support/fake_shell.h"
#include "support/png_reader.h"
#include "support/temp_dir.h"
#include "support/xvfb_server.h"

// After gtest: Xlib defines macros such as None and Bool.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace korvane::platform {
namespace {

using testing::TempDir;
using testing::XvfbServer;

// Packed red first and alpha last, the way the at() helpers below put the bytes together. Windows
// are painted with 0xRRGGBB, so one painted 0xFF0000 is read back as 0xFF0000FF.
constexpr std::uint32_t kRed = 0xFF0000FF;  // RGBA
constexpr std::uint32_t kBlue = 0x0000FFFF;
constexpr std::uint32_t kGreen = 0x00FF00FF;
constexpr std::uint32_t kBlack = 0x000000FF;  // the empty root window

// Gives each test an X server of its own. The fixture paints over display_, while the capture is
// handed just the server's name and so works over another connection. TearDown also runs after a
// skipped SetUp, hence its null check.
class X11ScreenCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = XvfbServer::start();
    if (!server_) GTEST_SKIP() << "Xvfb is not installed";
    display_ = XOpenDisplay(server_->display_name().c_str());
    ASSERT_NE(display_, nullptr);
    // The new background does not show until the root is cleared. Neither request is waited for
    // here: the XSync in window() pushes them out, and each test makes a window before it
    // captures.
    XSetWindowBackground(display_, DefaultRootWindow(display_), BlackPixel(display_, 0));
    XClearWindow(display_, DefaultRootWindow(display_));
  }
  void TearDown() override {
    if (display_ != nullptr) XCloseDisplay(display_);
  }

  // A mapped window filled with `rgb`, at (x, y) of `parent` (the root when 0).
  Window window(int x, int y, unsigned width, unsigned height, unsigned long rgb,
                Window parent = 0) {
    XSetWindowAttributes attributes{};
    attributes.background_pixel = rgb;  // TrueColor 24-bit: the pixel is 0xRRGGBB
    // A window manager leaves such windows alone, so position and size stay exactly as given.
    attributes.override_redirect = True;
    // The border width is 0, so (x, y) is also where the window's own pixels begin. A child counts
    // from its parent: (15, 30) in a page at (100, 80) is (115, 110) on the root.
    Window made = XCreateWindow(display_, parent ? parent : DefaultRootWindow(display_), x, y,
                                width, height, 0, CopyFromParent, InputOutput, CopyFromParent,
                                CWBackPixel | CWOverrideRedirect, &attributes);
    XMapWindow(display_, made);
    // Waits until the server has handled the requests. Without it the capture, on its other
    // connection, could read the screen before the window is there.
    XSync(display_, False);
    return made;
  }

  CaptureOutcome capture(const CaptureRequest& request) {
    return capture_window_region(request, server_->display_name());
  }

  std::unique_ptr<XvfbServer> server_;
  Display* display_ = nullptr;
};

TEST_F(X11ScreenCaptureTest, CapturesTheRectangleOfAPaintedWindow) {
  // A red page window with a blue block at (15, 30)..(165, 105) in its own pixels.
  const Window page = window(100, 80, 400, 300, 0xFF0000);
  window(15, 30, 150, 75, 0x0000FF, page);
  TempDir dir;
  // The test makes neither of the two folders, so a saved file means that the capture created
  // them.
  const std::filesystem::path file = dir / "Pictures" / "Korvane DPS Meter" / "shot.png";

  CaptureRequest request;
  request.window = page;
  request.rect = {10, 20, 100, 50};  // page pixels
  request.scale = 1.5;               // 150 x 75 device pixels from (15, 30): the blue block
  request.file = file;
  CaptureOutcome outcome = capture(request);
  ASSERT_TRUE(outcome.image.has_value());
  EXPECT_TRUE(outcome.saved);
  const std::optional<testing::DecodedPng> png = testing::decode_png(testing::read_file(file));
  ASSERT_TRUE(png.has_value());
  EXPECT_EQ(png->width, 150u);
  EXPECT_EQ(png->height, 75u);
  // Compares the whole buffers: the file must hold the same RGBA rows, in the same order and
  // without padding, as the picture in memory.
  EXPECT_EQ(png->rgba, outcome.image->pixels);
  for (std::uint32_t y = 0; y < png->height; ++y) {
    for (std::uint32_t x = 0; x < png->width; ++x) {
      // ASSERT ends the test at the first wrong pixel instead of reporting up to 11250 of them.
      ASSERT_EQ(png->at(x, y), kBlue) << x << "," << y;
    }
  }

  // One pixel more on every side shows the red page around the block.
  request.rect = {9, 19, 102, 52};
  request.scale = 1.0;
  // With no file named there is still a picture, but saved must stay false.
  request.file.reset();
  outcome = capture(request);
  ASSERT_TRUE(outcome.image.has_value());
  EXPECT_FALSE(outcome.saved);
  const RgbaImage& image = *outcome.image;
  ASSERT_EQ(image.width, 102u);
  // Four bytes a pixel, row after row: (6, 11) in a picture 102 wide starts at byte (11 * 102 + 6)
  // * 4 = 4512.
  auto at = [&](std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = &image.pixels[(std::size_t{y} * image.width + x) * 4];
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
  };
  // Page pixel 9 is red; the blue block starts at page pixel 15.
  EXPECT_EQ(at(0, 0), kRed);
  // The picture starts at page pixel (9, 19), so (5, 11) is page pixel (14, 30), the last red one
  // before the block, and (6, 11) is (15, 30), the block's corner.
  EXPECT_EQ(at(5, 11), kRed);
  EXPECT_EQ(at(6, 11), kBlue);
}

// The picture covers the rectangle that encloses both parts. The meter spans (20, 10) to (70, 50)
// and the asked part of the other window (300, 200) to (310, 210), which gives 290 x 200 pixels
// from (20, 10).
TEST_F(X11ScreenCaptureTest, TheMeterJoinsThePictureWithWhatLiesBetween) {
  const Window details = window(300, 200, 200, 100, 0x00FF00);
  const Window meter = window(20, 10, 50, 40, 0xFF0000);
  CaptureRequest request;
  request.window = details;
  request.rect = {0, 0, 10, 10};
  request.meter_window = meter;
  const CaptureOutcome outcome = capture(request);
  ASSERT_TRUE(outcome.image.has_value());
  const RgbaImage& image = *outcome.image;
  EXPECT_EQ(image.width, 310u - 20u);  // from the meter's left edge to the picture's right
  EXPECT_EQ(image.height, 210u - 10u);
  auto at = [&](std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = &image.pixels[(std::size_t{y} * image.width + x) * 4];
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
  };
  EXPECT_EQ(at(0, 0), kRed);                                 // the meter
  // Root pixel (120, 110), which neither window covers.
  EXPECT_EQ(at(100, 100), kBlack);                           // the desktop between
  EXPECT_EQ(at(image.width - 1, image.height - 1), kGreen);  // the picture's corner
}

TEST_F(X11ScreenCaptureTest, NothingIsCapturedWithoutAWindowOrOnScreenPixels) {
  // Only 40 x 80 of its pixels are on the screen: 640 - 600 and 480 - 400.
  const Window page = window(600, 400, 100, 100, 0xFF0000);  // hangs off the 640 x 480 screen
  TempDir dir;
  struct Case {
    const char* name;
    std::uint64_t window;
    PageRect rect;
    bool captured;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
  };
  // The id beyond 32 bits has the page's real id in its low half, so cutting it to 32 bits would
  // wrongly capture the page. Page pixel (100, 100) is (700, 500) on the root, past both edges.
  // The huge rectangle must be clipped before it becomes a pixel size; what is left is the whole
  // screen, not just the window.
  const Case cases[] = {
      {"no window", 0, {0, 0, 10, 10}, false, std::nullopt},
      {"a window that does not exist", 0x7FFFFF, {0, 0, 10, 10}, false, std::nullopt},
      {"an id beyond 32 bits",
       (std::uint64_t{1} << 40) | page,
       {0, 0, 10, 10},
       false,
       std::nullopt},
      {"off the screen", page, {100, 100, 10, 10}, false, std::nullopt},
      {"clipped to the screen", page, {0, 0, 100, 100}, true, std::pair{40u, 80u}},
      {"a page asking for gigapixels",
       page,
       {-1e12, -1e12, 2e12, 2e12},
       true,
       std::pair{640u, 480u}},
  };
  for (const Case& c : cases) {
    CaptureRequest request;
    request.window = c.window;
    request.rect = c.rect;
    request.file = dir / "shot.png";
    const CaptureOutcome outcome = capture(request);
    EXPECT_EQ(outcome.image.has_value(), c.captured) << c.name;
    // A file is named in each case, so saved must follow the picture: true with one, false
    // without.
    EXPECT_EQ(outcome.saved, c.captured) << c.name;
    if (outcome.image && c.size) {
      EXPECT_EQ(outcome.image->width, c.size->first) << c.name;
      EXPECT_EQ(outcome.image->height, c.size->second) << c.name;
    }
  }
  // A file that cannot be written: the picture is still there for the clipboard.
  CaptureRequest request;
  request.window = page;
  request.rect = {0, 0, 10, 10};
  // "taken" is a plain file, so no folder of that name can be made for shot.png.
  testing::write_file(dir / "taken", "x");
  request.file = dir / "taken" / "shot.png";
  const CaptureOutcome outcome = capture(request);
  EXPECT_TRUE(outcome.image.has_value());
  EXPECT_FALSE(outcome.saved);
}

// Runs the task with the real capture but a fake shell, so one picture can be followed both into
// the file and onto the clipboard.
TEST_F(X11ScreenCaptureTest, TheScreenshotTaskSavesAndOffersThePaintedPicture) {
  const Window page = window(40, 30, 200, 100, 0x00FF00);
  // Covers (10, 10) to (29, 19) of the page. The checks below take both end pixels of the block
  // and the green one diagonally after it.
  window(10, 10, 20, 10, 0x0000FF, page);
  TempDir dir;
  testing::FakeShell shell;
  shell.add_window("details");
  CaptureRequest request;
  request.window = page;
  request.rect = {0, 0, 40, 30};
  request.scale = 1.0;
  request.file = dir / "new folder" / "shot.png";
  // The task gets the capture as a function; the lambda ties it to this fixture's server.
  const app::commands::ScreenshotResult result = app::commands::screenshot_task(
      shell, "details", request, [&](const CaptureRequest& r) { return capture(r); });
  EXPECT_TRUE(result.clipboard);
  ASSERT_EQ(result.file, request.file->string());
  const std::string file = testing::read_file(*request.file);
  const std::optional<testing::DecodedPng> png = testing::decode_png(file);
  ASSERT_TRUE(png.has_value());
  EXPECT_EQ(png->width, 40u);
  EXPECT_EQ(png->height, 30u);
  EXPECT_EQ(png->at(0, 0), kGreen);
  EXPECT_EQ(png->at(10, 10), kBlue);
  EXPECT_EQ(png->at(29, 19), kBlue);
  EXPECT_EQ(png->at(30, 20), kGreen);
  const auto offered = shell.clipboard_png();
  ASSERT_TRUE(offered.has_value());
  // Byte for byte the file's content: the clipboard gets the same PNG encoding, not merely the
  // same pixels.
  EXPECT_EQ(std::string(offered->begin(), offered->end()), file);
}

}  // namespace
}  // namespace korvane::platform
