#include "app/overlay_lock.h"

#include <cmath>
#include <thread>

#include "app/app_log.h"
#include "app/app_state.h"
#include "app/tool_windows.h"
#include "shell/shell.h"

namespace korvane::app {

LockButtonRect make_lock_button_rect(double x, double y, double width, double height,
                                     double scale) {
  const bool usable = std::isfinite(scale) && scale > 0;
  return LockButtonRect{x, y, width, height, usable ? scale : 1.0};
}

void store_lock_button_rect(OverlayState& overlay, const LockButtonRect& rect) {
  std::lock_guard lock(overlay.lock_button_mutex);
  overlay.lock_button_rect = rect;
}

bool lock_button_contains(const LockButtonRect& rect, shell::PhysicalPosition inner,
                          shell::PhysicalPosition pointer) {
  const double s = rect.scale;
  const double left = inner.x + rect.x * s;
  const double top = inner.y + rect.y * s;
  const double right = left + rect.width * s;
  const double bottom = top + rect.height * s;
  const double px = pointer.x;
  const double py = pointer.y;
  // Every comparison with not-a-number is false, so such a rectangle holds nothing.
  return left <= px && px < right && top <= py && py < bottom;
}

void apply_overlay_lock(const AppHandle& app, bool locked) {
  std::shared_ptr<AppState> state = app->state();
  if (!state) return;
  std::shared_ptr<OverlayState> overlay = state->overlay;
  overlay->locked.exchange(locked);
  set_main_click_through(app, *overlay, false);
  app_log().info("Overlay {}", locked ? "locked (click-through)" : "unlocked");
  if (!locked) return;  // a running watcher sees the release by itself
  if (overlay->watcher_running.exchange(true)) return;
  std::thread([app, overlay] { overlay_lock_watcher(app, overlay); }).detach();
}

void set_main_click_through(const AppHandle& app, OverlayState& overlay, bool over_button) {
  // Held across the decision and the request, so the record matches the last success.
  std::lock_guard lock(overlay.click_through_mutex);
  const bool desired = overlay.locked.load() && !over_button;
  if (overlay.applied_click_through == desired) return;
  shell::Shell& shell = app->shell();
  if (!shell.exists(kMeterLabel)) return;
  if (shell.set_ignore_cursor_events(kMeterLabel, desired)) {
    overlay.applied_click_through = desired;
  }
}

bool cursor_over_lock_button(const AppHandle& app, OverlayState& overlay) {
  shell::Shell& shell = app->shell();
  auto pointer = shell.cursor_position();
  if (!pointer) return false;
  std::optional<LockButtonRect> rect;
  {
    std::lock_guard lock(overlay.lock_button_mutex);
    rect = overlay.lock_button_rect;
  }
  if (!rect) return false;
  auto inner = shell.inner_position(kMeterLabel);
  if (!inner) return false;
  return lock_button_contains(*rect, *inner, *pointer);
}

bool watcher_resumes_after_stop(OverlayState& overlay) {
  overlay.watcher_running.store(false);
  // A lock between the loop's last look and the line above found the flag still set and
  // started nobody: without this the overlay would stay click-through over the button too.
  if (!overlay.locked.load()) return false;
  return !overlay.watcher_running.exchange(true);
}

void overlay_lock_watcher(const AppHandle& app, const std::shared_ptr<OverlayState>& overlay) {
  do {
    while (overlay->locked.load()) {
      overlay->watcher_pause();
      set_main_click_through(app, *overlay, cursor_over_lock_button(app, *overlay));
    }
    // With the lock released this drops click-through if it is still applied.
    set_main_click_through(app, *overlay, false);
  } while (watcher_resumes_after_stop(*overlay));
}

shell::ShellStatus start_native_drag(shell::Shell& shell, std::string_view label) {
  return shell.start_drag(label);
}

bool overlay_lock_supported(shell::Shell& shell) {
  return shell.cursor_position().ok() && shell.input_shape_supported();
}

}  // namespace korvane::app
