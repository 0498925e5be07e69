// Screenshots of a page's window (clipboard and PNG file), the screenshot folder and its
// chooser, and the pages' skill-icon cache in the data folder.
#include <time.h>

#include <exception>
#include <filesystem>
#include <system_error>
#include <thread>

#include "app/app_log.h"
#include "app/app_state.h"
#include "app/commands/command_groups.h"
#include "app/commands/plain_file_name.h"
#include "app/commands/screenshot_task.h"
#include "app/runtime.h"
#include "app/tool_windows.h"
#include "base/atomic_file.h"
#include "base/file_io.h"
#include "base/unicode_text.h"
#include "logging/outside_file.h"
#include "shell/shell.h"

namespace korvane::app::commands {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kIconCacheFolder = "icon_cache";
// A cached icon above this is refused (an icon's text is a few kilobytes).
constexpr std::size_t kMaxCachedIconBytes = std::size_t{4} << 20;

// localtime_r writes into the caller's own struct, so calls on different threads do not share the
// static buffer that localtime would use.
std::tm local_now() {
  const time_t now = time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

// Reads the arguments and settles the target path at once, then leaves capture, encoding and
// writing to a blocking task. That task sends the one answer, so this function returns before the
// page has its result.
void capture_screenshot(CommandContext context, Arguments args, Responder responder) {
  shell::Shell& shell = context.app->shell();
  const std::string& label = context.window_label;

  platform::CaptureRequest request;
  request.rect = {args.number("x"), args.number("y"), args.number("width"), args.number("height")};
  if (std::optional<double> scale = args.optional_number("scale")) {
    request.scale = *scale;
  } else {
    // Without a scale from the page the window's own factor is used, and 1.0 when that cannot be
    // read either.
    const shell::ShellResult<double> window_scale = shell.scale_factor(label);
    request.scale = window_scale.ok() ? window_scale.value() : 1.0;
  }
  // The meter is added only on request, only when another window asks and only while it exists. If
  // its native window cannot be had, the field stays unset and the capture goes on without it.
  if (args.optional_boolean("includeMeter").value_or(false) && label != kMeterLabel &&
      shell.exists(kMeterLabel)) {
    if (auto meter = shell.native_window(kMeterLabel); meter.ok()) request.meter_window = *meter;
  }
  request.file = screenshot_target_path(
      args.optional_boolean("saveFile").value_or(false), args.optional_text("folder"),
      args.optional_text("filename"), platform::pictures_screenshot_folder(), local_now());

  // The lookup's outcome is kept, not acted on here: the task below branches on it, so a failed
  // lookup still gets an answer and, when a file was wanted, a warning.
  const shell::ShellResult<std::uint64_t> window = shell.native_window(label);
  AppHandle app = context.app;
  app->runtime().spawn_blocking([app, label, window, request, responder]() mutable {
    ScreenshotResult result;
    try {
      if (window.ok()) {
        request.window = *window;
        result = screenshot_task(app->shell(), label, request,
                                 [](const auto& r) { return platform::capture_window_region(r); });
      } else if (request.file) {
        app_log().warn("{}", platform::screenshot_not_saved_text(*request.file));
      }
    } catch (const std::exception&) {
      // Whatever was filled in before the exception is dropped, so the page gets
      // {"clipboard":false,"file":null} and the answer below is still sent.
      result = {};
    }
    responder.answer(CommandResult::json(screenshot_result_json(result)));
  });
}

CommandResult default_screenshot_folder(const CommandContext&, const Arguments&) {
  const std::optional<fs::path> folder = platform::pictures_screenshot_folder();
  // An unknown pictures folder is answered with an empty string, not with null.
  return json_string_reply(folder ? folder->string() : std::string());
}

// The folder-picker thread's body: the chooser itself runs on the main loop.
std::optional<std::string> run_folder_picker_thread(shell::Shell& shell, const std::string& label,
                                                    std::optional<std::string> current) {
  return shell.choose_folder(label, std::move(current));
}

// Returns nothing when the window has no native handle or when the chooser yields no folder. The
// caller is blocked for as long as the chooser is open.
std::optional<std::string> spawn_folder_picker(shell::Shell& shell, const std::string& label,
                                               const std::string* current) {
  if (!shell.native_window(label).ok()) return std::nullopt;
  std::optional<std::string> chosen;
  // The captured references stay valid only because the thread is joined before this function
  // returns. The current folder is copied, with a null pointer becoming an empty optional.
  std::thread picker([&shell, &label, &chosen,
                      current = current ? std::optional<std::string>(*current) : std::nullopt] {
    // An exception leaving a std::thread's body would end the process, so it is turned into
    // "nothing chosen".
    try {
      chosen = run_folder_picker_thread(shell, label, current);
    } catch (...) {
      chosen.reset();
    }
  });
  // Only after the join is the chosen folder read, so it needs no lock.
  picker.join();
  return chosen;
}

void choose_screenshot_folder(CommandContext context, Arguments args, Responder responder) {
  const std::optional<std::string> chosen = spawn_folder_picker(
      context.app->shell(), context.window_label, args.optional_text("current"));
  responder.answer(chosen ? json_string_reply(*chosen) : CommandResult::null());
}

CommandResult read_cached_icon(const CommandContext& context, const Arguments& args) {
  const std::string& key = args.text("key");
  // The key comes from the page and becomes part of a path, so this test has to come before the
  // join with the cache folder.
  if (!is_plain_file_name(key)) return CommandResult::null();
  auto read = logging::read_outside_file(
      app_log(), context.state->data_dir / kIconCacheFolder / key, kMaxCachedIconBytes);
  const std::string* text = std::get_if<std::string>(&read);
  // A failed or refused read and text that is not UTF-8 look the same to the page: null, as for an
  // icon that was never cached.
  if (text == nullptr || !base::is_valid_utf8(*text)) return CommandResult::null();
  return json_string_reply(*text);
}

CommandResult write_cached_icon(const CommandContext& context, const Arguments& args) {
  const std::string& key = args.text("key");
  if (!is_plain_file_name(key)) return CommandResult::null();
  const fs::path folder = context.state->data_dir / kIconCacheFolder;
  std::error_code ignored;
  // The error can be ignored because a missing folder makes the write fail, and the page gets null
  // whether or not the icon was stored.
  fs::create_directories(folder, ignored);
  (void)base::write_file_atomically(folder / key, args.text("data"));
  return CommandResult::null();
}

}  // namespace

// Bodies that answer through a Responder are added as tasks; those that return their result
// directly use add.
void register_screenshot_commands(CommandRegistry& registry) {
  registry.add_task("capture_screenshot", capture_screenshot);
  registry.add("default_screenshot_folder", default_screenshot_folder);
  registry.add_task("choose_screenshot_folder", choose_screenshot_folder);
  registry.add("read_cached_icon", read_cached_icon);
  registry.add("write_cached_icon", write_cached_icon);
}

}  // namespace korvane::app::commands
