// kv_app_probe: the GTK shell with the test bundle and the application's real set-up (its
// runtime, UI tick and command table), driven line by line over standard input by the
// application's GUI tests. The resource data folder is KV_PROBE_RESOURCES. Capture and the
// game-window checks of the tick stay off unless KV_PROBE_CAPTURE=on, which leaves them as the
// program has them. KV_PROBE_PAGES=program serves the program's own page bundle in place of
// the test pages.
//
// Output: "setup done" once set-up has run.
// Input lines: "eval <label> <script body>" -> "result <json>" | "error <text>";
//              "monitors" -> "monitors x,y,w,h ..." (physical pixels, shell order);
//              "place <index>" -> the details window on that monitor, forced: "placed ok" |
//              "placed error <text>"; "geometry <label>" -> "geometry x,y wxh" (outer) |
//              "geometry error <text>"; "screenshot <path> <width> <height>" -> the screen's
//              top-left corner as a PNG: "screenshot ok" | "screenshot error";
//              "xid <label>" -> "xid <X11 window id>" | "xid error <text>";
//              "window <hide|show_no_activate|minimize_no_activate> <label>" -> "window ok" |
//              "window error <text>"; "move <label> <x> <y>" (physical) -> "moved ok" |
//              "moved error <text>"; "quit".
// KV_PROBE_CAPTURE=no-permission: capture is off for want of the right to capture.
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include "app/application.h"
#include "app/asio_runtime.h"
#include "app/details_monitor.h"
#include "app/setup.h"
#include "app/start_app.h"
#include "desktop/gtk_shell.h"
#include "logging/logger.h"
#include "platform/screenshot.h"
#include "support/test_pages.h"
#include "webui/program_pages.h"

namespace {

namespace fs = std::filesystem;
using korvane::desktop::GtkShell;

std::mutex output_mutex;

void say(const std::string& line) {
  std::lock_guard lock(output_mutex);
  std::cout << line << std::endl;
}

// The set-up looks for "data" beside the executable's folder: a folder of the probe's own
// whose "data" is the fixture folder.
fs::path resource_folder_for(const char* resources) {
  const fs::path folder = fs::temp_directory_path() / ("kv_app_probe_" + std::to_string(getpid()));
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  if (resources != nullptr) fs::create_directory_symlink(resources, folder / "data", ignored);
  return folder;
}

void read_commands(GtkShell& shell, const korvane::app::AppHandle& app) {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    if (verb == "eval") {
      std::string label;
      words >> label;
      std::string body;
      std::getline(words, body);
      shell.evaluate(label, body, [](korvane::shell::ShellResult<std::string> result) {
        say(result ? "result " + result.value() : "error " + result.error());
      });
    } else if (verb == "monitors") {
      auto monitors = shell.monitors();
      std::string text = "monitors";
      if (monitors) {
        for (const auto& m : *monitors) {
          text += " " + std::to_string(m.position.x) + "," + std::to_string(m.position.y) + "," +
                  std::to_string(m.size.width) + "," + std::to_string(m.size.height);
        }
      }
      say(text);
    } else if (verb == "place") {
      std::uint64_t index = 0;
      words >> index;
      auto placed = korvane::app::open_details_window_on_monitor(app, index, true);
      say(placed ? "placed ok" : "placed error " + placed.error());
    } else if (verb == "geometry") {
      std::string label;
      words >> label;
      auto at = shell.outer_position(label);
      auto size = shell.outer_size(label);
      if (!at || !size) {
        say("geometry error " + (at ? size.error() : at.error()));
      } else {
        say("geometry " + std::to_string(at->x) + "," + std::to_string(at->y) + " " +
            std::to_string(size->width) + "x" + std::to_string(size->height));
      }
    } else if (verb == "screenshot") {
      std::string path;
      double width = 0, height = 0;
      words >> path >> width >> height;
      korvane::platform::CaptureRequest request;
      // The root window: what the screen shows, whichever windows are on top.
      Display* display = XOpenDisplay(nullptr);
      if (display == nullptr) {
        say("screenshot error");
        continue;
      }
      request.window = DefaultRootWindow(display);
      XCloseDisplay(display);
      request.rect = {0, 0, width, height};
      request.file = path;
      const auto outcome = korvane::platform::capture_window_region(request);
      say(outcome.saved ? "screenshot ok" : "screenshot error");
    } else if (verb == "xid") {
      std::string label;
      words >> label;
      auto id = shell.native_window(label);
      say(id ? "xid " + std::to_string(*id) : "xid error " + id.error());
    } else if (verb == "window") {
      std::string operation, label;
      words >> operation >> label;
      korvane::shell::ShellStatus done = korvane::shell::shell_error("no such operation");
      if (operation == "hide") done = shell.hide(label);
      if (operation == "show_no_activate") done = shell.show_no_activate(label);
      if (operation == "minimize_no_activate") done = shell.minimize_no_activate(label);
      say(done ? "window ok" : "window error " + done.error());
    } else if (verb == "move") {
      std::string label;
      int x = 0, y = 0;
      words >> label >> x >> y;
      auto moved = shell.set_position(label, korvane::shell::PhysicalPosition{x, y});
      say(moved ? "moved ok" : "moved error " + moved.error());
    } else if (verb == "quit") {
      break;
    }
  }
  shell.exit(0);
}

}  // namespace

int main() {
  korvane::logging::init_logging();
  const fs::path resource_folder = resource_folder_for(std::getenv("KV_PROBE_RESOURCES"));

  korvane::app::AppHandle app;
  korvane::desktop::GtkShellConfig config;
  const char* pages = std::getenv("KV_PROBE_PAGES");
  const bool program_pages = pages != nullptr && std::string_view(pages) == "program";
  config.context = korvane::webui::generate_context(korvane::webui::PageBundle(
      program_pages ? korvane::webui::program_page_bundle() : korvane::webui::test_page_bundle()));
  config.opener = [](std::string_view) { return true; };
  config.setup = [&](korvane::shell::Shell& shell) {
    auto shared = std::shared_ptr<korvane::shell::Shell>(&shell, [](korvane::shell::Shell*) {});
    korvane::app::SetupHooks hooks = korvane::app::default_setup_hooks();
    hooks.resource_folder = [resource_folder] { return resource_folder; };
    const char* capture = std::getenv("KV_PROBE_CAPTURE");
    if (capture != nullptr && std::string_view(capture) == "no-permission") {
      hooks.capture_block = [] {
        return std::optional<korvane::app::CaptureBlock>(korvane::app::CaptureBlock::Permission);
      };
      hooks.tick.is_game_foreground = [] { return false; };
    } else if (capture == nullptr || std::string_view(capture) != "on") {
      korvane::app::without_live_capture(hooks);
      hooks.tick.is_game_foreground = [] { return false; };
    }
    app = korvane::app::start_app(std::move(shared), std::make_shared<korvane::app::AsioRuntime>(),
                                  std::move(hooks));
    say("setup done");
    std::thread(read_commands, std::ref(static_cast<GtkShell&>(shell)), app).detach();
  };
  std::string error;
  auto shell = GtkShell::create(std::move(config), &error);
  if (!shell) {
    std::cerr << error << "\n";
    return 1;
  }
  const int status = shell->run();
  std::error_code ignored;
  fs::remove_all(resource_folder, ignored);
  // The application's tasks still hold the shell; the process ends without stopping them.
  std::cout.flush();
  std::_Exit(status);
}
