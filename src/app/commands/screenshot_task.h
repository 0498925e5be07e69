#pragma once
// The screenshot behind the command: where the file goes, the capture through the platform,
// the PNG written once and offered both to the file and to the clipboard.

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/screenshot.h"

namespace korvane::shell {
class Shell;
}

namespace korvane::app::commands {

struct ScreenshotResult {
  bool clipboard = false;
  std::optional<std::string> file;  // the written file's path
  bool operator==(const ScreenshotResult&) const = default;
};

// {"clipboard":..,"file":..|null}
std::string screenshot_result_json(const ScreenshotResult& result);

// Where a screenshot is saved: none unless asked; the page's folder when not blank, else the
// default folder, else "."; the page's file name when it is a plain file name (not blank),
// else the default name for the local time. No extension is added.
std::optional<std::filesystem::path> screenshot_target_path(
    bool save_file, const std::string* folder, const std::string* file_name,
    const std::optional<std::filesystem::path>& default_folder, const std::tm& local_time);

// The path itself when nothing is there or a PNG file is (a screenshot is replaced);
// otherwise the first free "<stem>_<n><extension>" beside it, so nothing else is overwritten.
std::filesystem::path screenshot_free_path(const std::filesystem::path& path);

using ScreenCapture = std::function<platform::CaptureOutcome(const platform::CaptureRequest&)>;

// Captures the rectangle of the window `label` (its native window is request.window), writes
// the file when request.file is set, and always offers a captured picture to the clipboard
// with `label` as owner. A file that was asked for and not written is logged at WARN.
ScreenshotResult screenshot_task(shell::Shell& shell, std::string_view label,
                                 const platform::CaptureRequest& request,
                                 const ScreenCapture& capture);

}  // namespace korvane::app::commands
