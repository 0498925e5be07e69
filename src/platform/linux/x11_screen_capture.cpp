// Screen capture on X11: the root window's pixels under the rectangle (what the screen shows,
// other windows included), read over XCB so that a window that has gone answers with an
// error for that request instead of Xlib's process-wide error handler.
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

#include "base/file_io.h"
#include "logging/logger.h"
#include "logging/outside_file.h"
#include "platform/linux/xcb_display.h"
#include "platform/screenshot.h"

namespace korvane::platform {
namespace {

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

// XCB hands over each reply as malloc memory that the caller must release with free. A null reply
// passes through unharmed, because unique_ptr does not call its deleter on null.
template <typename Reply>
ReplyPtr<Reply> owned(Reply* reply) {
  return ReplyPtr<Reply>(reply, &std::free);
}

// Reading the screen in bands keeps every reply of the server small.
constexpr std::int64_t kBandBytes = 4 << 20;

// The layout of one root window pixel, filled once by read_format. The zero defaults matter:
// whatever the server's setup does not supply stays 0 and makes the format unusable.
struct PixelFormat {
  int bits_per_pixel = 0;
  int scanline_pad = 0;
  std::uint32_t red_mask = 0;
  std::uint32_t green_mask = 0;
  std::uint32_t blue_mask = 0;
  bool lsb_first = true;
};

// The 8-bit value of a channel from a pixel value and the channel's mask.
std::uint8_t channel(std::uint32_t pixel, std::uint32_t mask) {
  // A zero mask must leave here, since __builtin_ctz(0) is undefined and the division below would
  // be by zero.
  if (mask == 0) return 0;
  const int shift = __builtin_ctz(mask);
  const std::uint32_t max = mask >> shift;
  // Scales the field to the full range. Mask 0xF800 gives shift 11 and max 31, so a field of 31
  // becomes 255 and one of 16 becomes 131; an 8-bit field is unchanged.
  return static_cast<std::uint8_t>(((pixel & mask) >> shift) * 255 / max);
}

class X11Screen {
 public:
  // Without a screen usable_ stays false. The other public methods dereference screen(), so
  // callers must check usable() first.
  explicit X11Screen(const std::string& display_name) : display_(display_name) {
    if (screen() != nullptr) usable_ = read_format(xcb_get_setup(connection()));
  }

  bool usable() const { return usable_; }
  std::int64_t width() const { return screen()->width_in_pixels; }
  std::int64_t height() const { return screen()->height_in_pixels; }

  // The screen position of the window's client area and its size; none for a window that
  // does not exist.
  std::optional<ScreenRect> client_area(std::uint64_t window) {
    const auto id = static_cast<xcb_window_t>(window);
    // X window ids have 32 bits. A larger handle would be cut by the cast and name another window,
    // as 0x100000005 would become 5.
    if (id == 0 || id != window) return std::nullopt;
    auto geometry =
        owned(xcb_get_geometry_reply(connection(), xcb_get_geometry(connection(), id), nullptr));
    // The geometry's own x and y are relative to the parent, often a window manager's frame, so
    // the position comes from translating the window's corner (0, 0) to the root instead.
    auto origin = owned(xcb_translate_coordinates_reply(
        connection(), xcb_translate_coordinates(connection(), id, screen()->root, 0, 0), nullptr));
    if (!geometry || !origin) return std::nullopt;
    return ScreenRect{origin->dst_x, origin->dst_y, geometry->width, geometry->height};
  }

  // The rectangle must already be clipped to the screen and have a width above zero: the band
  // height divides by the width, the coordinates are narrowed to 16 bits, and the server refuses
  // an area reaching outside the root.
  std::optional<RgbaImage> grab(const ScreenRect& rect) {
    RgbaImage image;
    image.width = static_cast<std::uint32_t>(rect.width);
    image.height = static_cast<std::uint32_t>(rect.height);
    image.pixels.resize(static_cast<std::size_t>(rect.width * rect.height * 4));
    // A width of 1920 takes 7680 bytes a row at 4 bytes a pixel, so a band has 546 rows and a
    // height of 1080 needs two, of 546 and 534 rows. The lower bound of 1 keeps the loop advancing
    // for very wide rows.
    const std::int64_t band_rows = std::max<std::int64_t>(1, kBandBytes / (rect.width * 4));
    for (std::int64_t row = 0; row < rect.height; row += band_rows) {
      const std::int64_t rows = std::min(band_rows, rect.height - row);
      auto reply = owned(xcb_get_image_reply(
          connection(),
          xcb_get_image(connection(), XCB_IMAGE_FORMAT_Z_PIXMAP, screen()->root,
                        static_cast<std::int16_t>(rect.x), static_cast<std::int16_t>(rect.y + row),
                        static_cast<std::uint16_t>(rect.width), static_cast<std::uint16_t>(rows),
                        ~0u),
          nullptr));
      // One failed band drops the whole image, so a caller does not get a picture with blank rows.
      if (!reply) return std::nullopt;
      if (!convert(xcb_get_image_data(reply.get()), xcb_get_image_data_length(reply.get()),
                   rect.width, rows, image.pixels.data() + row * rect.width * 4)) {
        return std::nullopt;
      }
    }
    return image;
  }

 private:
  bool read_format(const xcb_setup_t* setup) {
    for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem > 0;
         xcb_format_next(&f)) {
      // Depth and storage size differ: a depth of 24 is commonly stored in 32 bits, so the size is
      // looked up by the root's depth.
      if (f.data->depth == screen()->root_depth) {
        format_.bits_per_pixel = f.data->bits_per_pixel;
        format_.scanline_pad = f.data->scanline_pad;
      }
    }
    format_.lsb_first = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(screen()); d.rem > 0;
         xcb_depth_next(&d)) {
      for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem > 0;
           xcb_visualtype_next(&v)) {
        if (v.data->visual_id != screen()->root_visual) continue;
        // Only these two classes divide a pixel into red, green and blue fields by masks, which is
        // what channel() relies on.
        if (v.data->_class != XCB_VISUAL_CLASS_TRUE_COLOR &&
            v.data->_class != XCB_VISUAL_CLASS_DIRECT_COLOR) {
          return false;
        }
        format_.red_mask = v.data->red_mask;
        format_.green_mask = v.data->green_mask;
        format_.blue_mask = v.data->blue_mask;
      }
    }
    const int bpp = format_.bits_per_pixel;
    // convert() needs whole bytes that fit a 32-bit pixel, and a nonzero pad because it divides by
    // it. A red mask of 0 also means that the root's visual was not found.
    return (bpp == 16 || bpp == 24 || bpp == 32) && format_.scanline_pad >= 8 &&
           format_.red_mask != 0;
  }

  // Z-format rows of the screen's pixel format to RGBA with alpha 255.
  bool convert(const std::uint8_t* data, int length, std::int64_t width, std::int64_t rows,
               std::uint8_t* out) const {
    const int bytes = format_.bits_per_pixel / 8;
    const std::int64_t pad_bits = format_.scanline_pad;
    // Rows are padded up to a multiple of the scanline pad. With 101 pixels of 24 bits and a pad
    // of 32, 2424 bits round up to 2432, so the stride is 304 bytes, of which 303 hold pixels.
    const std::int64_t stride =
        (width * format_.bits_per_pixel + pad_bits - 1) / pad_bits * pad_bits / 8;
    // Checked before any pixel is read, so a reply shorter than its rows is refused rather than
    // read past its end.
    if (length < 0 || stride * rows > length) return false;
    for (std::int64_t y = 0; y < rows; ++y) {
      const std::uint8_t* in = data + y * stride;
      for (std::int64_t x = 0; x < width; ++x, in += bytes, out += 4) {
        std::uint32_t pixel = 0;
        for (int i = 0; i < bytes; ++i) {
          // Byte i of the value has weight 8 * i. On a server that sends the most significant byte
          // first, a 3-byte pixel is therefore read from in[2] down to in[0].
          const int at = format_.lsb_first ? i : bytes - 1 - i;
          pixel |= std::uint32_t{in[at]} << (8 * i);
        }
        out[0] = channel(pixel, format_.red_mask);
        out[1] = channel(pixel, format_.green_mask);
        out[2] = channel(pixel, format_.blue_mask);
        out[3] = 255;
      }
    }
    return true;
  }

  xcb_connection_t* connection() const { return display_.connection(); }
  const xcb_screen_t* screen() const { return display_.screen(); }

  XcbDisplay display_;
  PixelFormat format_;
  bool usable_ = false;
};

}  // namespace

CaptureOutcome capture_window_region(const CaptureRequest& request,
                                     const std::string& display_name) {
  X11Screen screen(display_name);
  if (!screen.usable()) return {};
  const std::optional<ScreenRect> client = screen.client_area(request.window);
  if (!client) return {};
  std::optional<ScreenRect> rect =
      device_rectangle(client->x, client->y, request.rect, request.scale);
  if (request.meter_window) {
    // A meter window that has gone does not fail the capture; the rectangle then stays as the
    // request gave it.
    if (std::optional<ScreenRect> meter = screen.client_area(*request.meter_window)) {
      rect = union_with(*rect, *meter);
      if (!rect) return {};
    }
  }
  // Clipping comes after the union, since either window may reach past the screen's edge, and
  // before grab(), which needs an area on the screen.
  rect = clip_to_screen(*rect, screen.width(), screen.height());
  if (!rect) return {};
  CaptureOutcome outcome;
  outcome.image = screen.grab(*rect);
  // The file is written only from a complete image. The image is returned whatever the result of
  // writing it.
  if (outcome.image && request.file) {
    outcome.saved = write_screenshot_png(*request.file, *outcome.image);
  }
  return outcome;
}

std::optional<std::filesystem::path> pictures_screenshot_folder() {
  const char* home = std::getenv("HOME");
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::string home_text = home != nullptr ? home : "";
  std::filesystem::path config_home;
  // A relative XDG_CONFIG_HOME is ignored, as if it were unset, and HOME's .config is used.
  if (config != nullptr && *config == '/') {
    config_home = config;
  } else if (!home_text.empty()) {
    config_home = std::filesystem::path(home_text) / ".config";
  }
  std::optional<std::filesystem::path> pictures;
  if (!config_home.empty()) {
    static auto& log = logging::logger_for(kScreenshotLogTarget);
    auto read = logging::read_outside_file(log, config_home / "user-dirs.dirs", kMaxUserDirsBytes);
    // Any other result of the read leaves the folder unset, so the default below applies.
    if (const std::string* text = std::get_if<std::string>(&read)) {
      pictures = pictures_dir_from_user_dirs(*text, home_text);
    }
  }
  // Without a user-dirs file that names one, the XDG default.
  if (!pictures && !home_text.empty() && home_text.front() == '/') {
    pictures = std::filesystem::path(home_text) / "Pictures";
  }
  if (!pictures) return std::nullopt;
  return *pictures / "Korvane DPS Meter";
}

}  // namespace korvane::platform
