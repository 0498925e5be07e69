#pragma once
// The meter overlay's lock: whether the meter lets mouse input fall through to the game, where
// the page's lock button is (so it stays clickable), the click-through state last applied to
// the meter window, and whether a watcher thread keeps the button clickable. Two mutexes,
// never held together, and two atomic flags.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace korvane::app {

// In the meter page's CSS pixels relative to the client area; scale turns them into
// physical screen pixels.
struct LockButtonRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  double scale = 1.0;
  bool operator==(const LockButtonRect&) const = default;
};

struct OverlayState {
  std::mutex lock_button_mutex;
  std::optional<LockButtonRect> lock_button_rect;  // none until a page sets it
  std::mutex click_through_mutex;
  std::optional<bool> applied_click_through;  // none until the first successful apply
  std::atomic<bool> locked{false};
  std::atomic<bool> watcher_running{false};
  // How the watcher waits between two polls; tests step it instead of sleeping.
  std::function<void()> watcher_pause = [] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  };
};

}  // namespace korvane::app
