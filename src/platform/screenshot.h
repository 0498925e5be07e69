#pragma once
// Screenshots of a page's rectangle: the rectangle in screen pixels, the picture as RGBA, the
// PNG file, the default folder. The window system's part (reading the screen) sits behind
// capture_window_region; the clipboard is the window toolkit's and is not here.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::platform {

// A rectangle in page (CSS) pixels, relative to the window's client area.
struct PageRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// A rectangle in screen pixels. 64-bit, so no page-sent value can overflow it.
struct ScreenRect {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  bool operator==(const ScreenRect&) const = default;
};

// No picture is larger than this many pixels (256 MiB of RGBA).
inline constexpr std::int64_t kMaxScreenshotPixels = std::int64_t{1} << 26;
inline constexpr std::string_view kScreenshotLogTarget =
    "korvane_dps_meter_lib::platform::screenshot";
// The desktop's folder list ("user-dirs.dirs") above this is refused: it is a few short lines.
inline constexpr std::size_t kMaxUserDirsBytes = std::size_t{1} << 20;

// The scale when it is finite and above 0, else 1.
double effective_scale(double scale);
// Nearest integer, halves away from zero, clamped to 32 bits; NaN gives 0.
std::int32_t round_to_device(double value);

// The page rectangle on the screen, for a client area whose top-left corner is at
// (origin_x, origin_y): every edge scaled and rounded, width and height at least 1.
ScreenRect device_rectangle(std::int64_t origin_x, std::int64_t origin_y, const PageRect& page,
                            double scale);
// The smallest rectangle holding both; none when it would be empty.
std::optional<ScreenRect> union_with(const ScreenRect& picture, const ScreenRect& meter);
// The part of the rectangle on a screen of that size; none when nothing of it is on the
// screen or it holds more than kMaxScreenshotPixels.
std::optional<ScreenRect> clip_to_screen(const ScreenRect& rect, std::int64_t screen_width,
                                         std::int64_t screen_height);

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // rows top to bottom, red green blue alpha
};

// What a page asks for (the command has settled the defaults).
struct CaptureRequest {
  std::uint64_t window = 0;  // the calling page's native window; 0: none
  PageRect rect;
  double scale = 1.0;
  std::optional<std::uint64_t> meter_window;  // the whole meter is added to the picture
  std::optional<std::filesystem::path> file;  // where to write the PNG; none: no file
};

struct CaptureOutcome {
  std::optional<RgbaImage> image;  // none: nothing was captured
  bool saved = false;              // the PNG file was written
};

// Reads the screen's pixels under the request's rectangle and writes the file when one is
// asked for. Blocking; any thread. `display_name` empty: the default display.
CaptureOutcome capture_window_region(const CaptureRequest& request,
                                     const std::string& display_name = {});

// Encodes the picture and writes it to `path` (parent folders created), replacing a file
// there. False when encoding or writing fails.
bool write_screenshot_png(const std::filesystem::path& path, const RgbaImage& image);

// The user's Pictures folder joined with "Korvane DPS Meter": the one the XDG user-dirs file
// ($XDG_CONFIG_HOME/user-dirs.dirs) names, else the XDG default "$HOME/Pictures"; none only
// without an absolute HOME. The folder is not created here.
std::optional<std::filesystem::path> pictures_screenshot_folder();
// The Pictures folder an XDG user-dirs file names: XDG_PICTURES_DIR, "$HOME" expanded; none
// when the line is missing, not absolute or the home folder itself (disabled).
std::optional<std::filesystem::path> pictures_dir_from_user_dirs(std::string_view text,
                                                                 const std::string& home);

// "KORVANE_DPS_20240131_235959.png" for that local time.
std::string default_screenshot_file_name(const std::tm& local_time);

// "Screenshot not saved to \"C:\\\\a\\\"b\"": the path quoted, backslashes and quotes escaped.
std::string screenshot_not_saved_text(const std::filesystem::path& path);

}  // namespace korvane::platform
