/*
 * Turns a capture request into one PNG and delivers it to an optional file and to the clipboard.
 * screenshot_target_path picks the wanted path from the page's arguments. screenshot_task then
 * captures and encodes, has screenshot_free_path settle the final name, writes the file and last
 * hands the same bytes to the clipboard. Either delivery can fail without stopping the other, and
 * screenshot_result_json reports both.
 */
#include "app/commands/screenshot_task.h"

#include <array>
#include <limits>
#include <span>
#include <system_error>
#include <variant>

#include "app/app_log.h"
#include "app/commands/plain_file_name.h"
#include "base/atomic_file.h"
#include "base/file_io.h"
#include "base/unicode_text.h"
#include "json/json_writer.h"
#include "platform/png_encoder.h"
#include "shell/shell.h"

namespace korvane::app::commands {
namespace {

namespace fs = std::filesystem;

bool blank(const std::string& text) {
  return base::trim_unicode_whitespace(text).empty();
}

// A regular file (not a link) that starts with the PNG signature. Only its first bytes are
// read, so its size does not matter.
bool is_png_file(const fs::path& path) {
  std::error_code ec;
  // symlink_status does not follow links, so a link to a PNG fails this test and
  // screenshot_free_path picks another name instead of replacing the link.
  if (!fs::is_regular_file(fs::symlink_status(path, ec))) return false;
  auto opened = base::InputFile::open(path, std::numeric_limits<std::size_t>::max());
  auto* file = std::get_if<base::InputFile>(&opened);
  if (file == nullptr) return false;
  std::array<char, 8> head{};
  std::size_t filled = 0;
  // One read may return fewer bytes than asked, for example 5 and then 3, so reading goes on until
  // all 8 are there. An error or an early end means the file is no PNG.
  while (filled < head.size()) {
    auto got = file->read_some(std::span(head).subspan(filled));
    const auto* n = std::get_if<std::size_t>(&got);
    if (n == nullptr || *n == 0) return false;
    filled += *n;
  }
  return std::string_view(head.data(), head.size()) == "\x89PNG\r\n\x1a\n";
}

bool write_png(const fs::path& path, const platform::PngBytes& png) {
  std::error_code ignored;  // a folder that cannot be made fails the write below
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ignored);
  // The write returns a value that tests true on failure, hence the negation: true from here means
  // the file was written.
  return !base::write_file_atomically(
      path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
}

}  // namespace

std::string screenshot_result_json(const ScreenshotResult& result) {
  json::JsonWriter out(json::JsonLayout::Compact);
  out.open_object();
  out.plain_key("clipboard");
  out.boolean(result.clipboard);
  out.plain_key("file");
  if (result.file) {
    out.string(*result.file);
  } else {
    out.null();
  }
  out.close_object();
  return out.take();
}

std::optional<fs::path> screenshot_target_path(bool save_file, const std::string* folder,
                                               const std::string* file_name,
                                               const std::optional<fs::path>& default_folder,
                                               const std::tm& local_time) {
  if (!save_file) return std::nullopt;
  const fs::path dir = folder != nullptr && !blank(*folder) ? fs::path(*folder)
                       : default_folder                     ? *default_folder
                                                            : fs::path(".");
  const std::string name =
      file_name != nullptr && !blank(*file_name) && is_plain_file_name(*file_name)
          ? *file_name
          : platform::default_screenshot_file_name(local_time);
  return dir / name;
}

fs::path screenshot_free_path(const fs::path& path) {
  std::error_code ec;
  const auto taken = [&ec](const fs::path& p) {
    // Only a definite "not found" counts as free. A dangling link, or a path whose status cannot
    // be read, counts as taken.
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found;
  };
  if (!taken(path) || is_png_file(path)) return path;
  const std::string stem = path.stem().string();
  const std::string extension = path.extension().string();
  // If "shot.png" is a text file and "shot_1.png" exists, the result is "shot_2.png". A numbered
  // name is passed over even when it holds a PNG; only the requested name may be replaced.
  for (int n = 1;; ++n) {
    fs::path candidate = path.parent_path() / (stem + "_" + std::to_string(n) + extension);
    if (!taken(candidate)) return candidate;
  }
}

ScreenshotResult screenshot_task(shell::Shell& shell, std::string_view label,
                                 const platform::CaptureRequest& request,
                                 const ScreenCapture& capture) {
  platform::CaptureRequest grab = request;
  grab.file.reset();  // the file is written here, from the same PNG as the clipboard's
  platform::CaptureOutcome outcome = capture(grab);

  ScreenshotResult result;
  std::optional<platform::PngBytes> png;
  if (outcome.image) {
    auto encoded =
        platform::encode_png(outcome.image->width, outcome.image->height, outcome.image->pixels);
    // A failed encoding leaves png empty, exactly like a failed capture: no file, no clipboard,
    // and a warning if a file was wanted.
    if (auto* bytes = std::get_if<platform::PngBytes>(&encoded)) png = std::move(*bytes);
  }
  if (request.file) {
    const fs::path path = screenshot_free_path(*request.file);
    if (png && write_png(path, *png)) {
      // The path reported is the one really written, which may carry a number; the warning names
      // the requested one.
      result.file = path.string();
    } else {
      app_log().warn("{}", platform::screenshot_not_saved_text(*request.file));
    }
  }
  // This must stay after the file is written, because the move gives the bytes away.
  if (png) result.clipboard = shell.set_clipboard_png(label, std::move(*png)).ok();
  return result;
}

}  // namespace korvane::app::commands
