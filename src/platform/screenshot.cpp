/*
 * Turns a page rectangle into whole screen pixels, joins and clips such rectangles, and stores a
 * finished picture as a PNG file. The geometry works on edges rather than sizes and gives no
 * result for an empty or oversized area. Further helpers take the Pictures folder from the text of
 * an XDG file, build a dated file name and word the message for a failed save. The functions share
 * no state.
 */
#include "platform/screenshot.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>

#include "base/atomic_file.h"
#include "platform/png_encoder.h"

namespace korvane::platform {

double effective_scale(double scale) {
  return std::isfinite(scale) && scale > 0 ? scale : 1.0;
}

std::int32_t round_to_device(double value) {
  // NaN has to go first: clamp would let it through, and casting NaN or an out-of-range double to
  // an integer is undefined.
  if (std::isnan(value)) return 0;
  const double rounded = std::round(value);  // halves away from zero
  constexpr double kMin = std::numeric_limits<std::int32_t>::min();
  constexpr double kMax = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::clamp(rounded, kMin, kMax));
}

ScreenRect device_rectangle(std::int64_t origin_x, std::int64_t origin_y, const PageRect& page,
                            double scale) {
  const double s = effective_scale(scale);
  const std::int64_t left = round_to_device(page.x * s);
  const std::int64_t top = round_to_device(page.y * s);
  // The far edge is rounded by itself, so rectangles that touch on the page still touch on the
  // screen. With x 1, width 1 and scale 1.5 the edges are 2 and 3, giving width 1, where rounding
  // the width alone would give 2.
  const std::int64_t right = round_to_device((page.x + page.width) * s);
  const std::int64_t bottom = round_to_device((page.y + page.height) * s);
  return {origin_x + left, origin_y + top, std::max<std::int64_t>(1, right - left),
          std::max<std::int64_t>(1, bottom - top)};
}

std::optional<ScreenRect> union_with(const ScreenRect& picture, const ScreenRect& meter) {
  const std::int64_t x = std::min(picture.x, meter.x);
  const std::int64_t y = std::min(picture.y, meter.y);
  // Measured from the outermost edges, so a gap between the two is included: x 10 width 20 with x
  // 40 width 5 gives x 10 width 35.
  const std::int64_t width = std::max(picture.x + picture.width, meter.x + meter.width) - x;
  const std::int64_t height = std::max(picture.y + picture.height, meter.y + meter.height) - y;
  if (width < 1 || height < 1) return std::nullopt;
  return ScreenRect{x, y, width, height};
}

std::optional<ScreenRect> clip_to_screen(const ScreenRect& rect, std::int64_t screen_width,
                                         std::int64_t screen_height) {
  const std::int64_t left = std::max<std::int64_t>(rect.x, 0);
  const std::int64_t top = std::max<std::int64_t>(rect.y, 0);
  const std::int64_t right = std::min(rect.x + rect.width, screen_width);
  const std::int64_t bottom = std::min(rect.y + rect.height, screen_height);
  if (right <= left || bottom <= top) return std::nullopt;
  const ScreenRect clipped{left, top, right - left, bottom - top};
  // Dividing keeps the product from overflowing, and the height is at least 1 here. At height 8192
  // the widest picture allowed is 67108864 / 8192 = 8192.
  if (clipped.width > kMaxScreenshotPixels / clipped.height) return std::nullopt;
  return clipped;
}

bool write_screenshot_png(const std::filesystem::path& path, const RgbaImage& image) {
  auto encoded = encode_png(image.width, image.height, image.pixels);
  const auto* png = std::get_if<PngBytes>(&encoded);
  if (png == nullptr) return false;
  std::error_code ignored;  // a folder that cannot be made fails the write below
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
  // The writer's result tests true on failure, hence the negation.
  return !base::write_file_atomically(
      path, std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
}

std::optional<std::filesystem::path> pictures_dir_from_user_dirs(std::string_view text,
                                                                 const std::string& home) {
  // The last XDG_PICTURES_DIR line decides: a later unusable one clears what an earlier one gave.
  std::optional<std::filesystem::path> found;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // Moves past the newline before any continue below, so every path advances; after a last line
    // without a newline, start exceeds the size and ends the loop.
    start = end + 1;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    constexpr std::string_view kKey = "XDG_PICTURES_DIR=";
    if (!line.starts_with(kKey)) continue;
    line.remove_prefix(kKey.size());
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) {
      line.remove_suffix(1);
    }
    // The value is "$HOME/relative" or "/absolute", in double quotes.
    if (line.size() < 2 || line.front() != '"' || line.back() != '"') {
      found.reset();
      continue;
    }
    std::string value(line.substr(1, line.size() - 2));
    if (value.starts_with("$HOME")) {
      if (home.empty()) {
        found.reset();
        continue;
      }
      // Drops the five characters of "$HOME" and keeps the slash: "$HOME/Pics" with home "/home/u"
      // becomes "/home/u/Pics".
      value = home + value.substr(5);
    }
    std::filesystem::path path = std::filesystem::path(value).lexically_normal();
    // lexically_normal keeps a trailing slash, so the home folder is compared both with and
    // without one.
    if (!path.is_absolute() || path == std::filesystem::path(home + "/").lexically_normal() ||
        path == std::filesystem::path(home).lexically_normal()) {
      found.reset();
      continue;
    }
    found = path;
  }
  return found;
}

std::string default_screenshot_file_name(const std::tm& local_time) {
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 print as 2024 and 01.
  return fmt::format("KORVANE_DPS_{:04}{:02}{:02}_{:02}{:02}{:02}.png", local_time.tm_year + 1900,
                     local_time.tm_mon + 1, local_time.tm_mday, local_time.tm_hour,
                     local_time.tm_min, local_time.tm_sec);
}

std::string screenshot_not_saved_text(const std::filesystem::path& path) {
  std::string quoted = "\"";
  for (char c : path.string()) {
    if (c == '\\' || c == '"') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  return "Screenshot not saved to " + quoted;
}

}  // namespace korvane::platform
