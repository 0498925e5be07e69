#pragma once
// Finds the game's window among the desktop's top-level windows, tells whether it is in
// front, and lists windows that merely look like it. Nothing is cached: every question
// reads the window list afresh, so a game started or closed is seen at the next call.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::platform {

// The three questions the rest of the program asks. They never fail and may be called
// from any thread; no window system (no display) answers "no game window".
class GameWindowDetector {
 public:
  virtual ~GameWindowDetector() = default;

  // The title of the game window, or none when no window qualifies.
  virtual std::optional<std::string> find_game_window() = 0;
  // The window system's id of that window (a Wine virtual desktop that runs the game counts
  // as the game's window), or none.
  virtual std::optional<std::uint64_t> find_game_window_id() { return std::nullopt; }
  // True when the window in front is the game's.
  virtual bool is_game_foreground() = 0;
  // Up to 8 lines "title=\"..\" exe=\"..\" visible=true|false" for windows whose title or
  // executable mentions "aion", in listing order.
  virtual std::vector<std::string> list_game_lookalikes() = 0;
};

// The detector of this desktop's window system.
std::unique_ptr<GameWindowDetector> make_game_window_detector();

// One read of the desktop's windows, as a window system answers it. A handle means
// something only to the read that listed it; a window that has gone answers an empty
// title, no executable and not visible.
using WindowHandle = std::uint64_t;

class DesktopWindows {
 public:
  virtual ~DesktopWindows() = default;

  // Every top-level window, hidden ones included, in the window system's listing order.
  virtual std::vector<WindowHandle> list_windows() = 0;
  // The window in front; none when no window is.
  virtual std::optional<WindowHandle> foreground_window() = 0;
  // UTF-8, already bounded with decode_window_title; empty when unknown.
  virtual std::string window_title(WindowHandle window) = 0;
  // Full path of the owning process's executable, bounded with decode_image_path.
  virtual std::optional<std::string> window_exe_path(WindowHandle window) = 0;
  virtual bool is_window_visible(WindowHandle window) = 0;
  // True for the window of a Wine virtual desktop ("wine explorer /desktop=...") in whose Wine
  // prefix the game's process runs: the game draws inside it, the desktop is its window.
  virtual bool is_desktop_of_game(WindowHandle window) {
    (void)window;
    return false;
  }
};

// The rules, over one read of the desktop.
std::optional<WindowHandle> find_game_window_handle(DesktopWindows& desktop);
std::optional<std::string> find_game_window(DesktopWindows& desktop);
bool is_game_foreground(DesktopWindows& desktop);
std::vector<std::string> list_game_lookalikes(DesktopWindows& desktop);

// The text after the last '\' or '/' (the whole text without either; empty after a
// trailing separator).
std::string_view exe_file_name(std::string_view path);
// True when the file name is "aion2.exe", ASCII letters compared without case.
bool is_game_exe(std::string_view path);

// Window texts are held to the sizes of the buffers the game's own platform reads them
// into, so every platform sees the same titles: a title keeps at most 255 UTF-16 units,
// an image path longer than 511 units is not read at all.
inline constexpr std::size_t kTitleCapacityUnits = 256;
inline constexpr std::size_t kImagePathCapacityUnits = 512;

// Raw title bytes (UTF-8 or not) to text: cut at the first NUL, invalid sequences replaced
// by U+FFFD, kept to 255 UTF-16 units (a surrogate pair cut in half ends as U+FFFD).
std::string decode_window_title(std::string_view bytes);
// Raw path bytes to text as above, or none when the path is longer than 511 UTF-16 units.
std::optional<std::string> decode_image_path(std::string_view bytes);

}  // namespace korvane::platform
