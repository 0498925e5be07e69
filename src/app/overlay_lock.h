#pragma once
// Locking the meter overlay: a locked overlay lets mouse input fall through to the game,
// except over the page's lock button, which a watcher thread keeps clickable by polling the
// pointer every 50 ms while the lock holds. The one place that changes the meter window's
// click-through is set_main_click_through.

#include <memory>
#include <string_view>

#include "app/application.h"
#include "app/overlay_state.h"
#include "shell/geometry.h"
#include "shell/shell_result.h"

namespace korvane::shell {
class Shell;
}

namespace korvane::app {

// The rectangle as a page gives it: a scale that is not finite or not above 0 becomes 1.0,
// everything else is kept unchecked.
LockButtonRect make_lock_button_rect(double x, double y, double width, double height, double scale);
// Replaces the stored rectangle whole; the watcher uses it at its next poll.
void store_lock_button_rect(OverlayState& overlay, const LockButtonRect& rect);

// Whether the pointer lies inside the button of a window whose client area starts at
// `inner`: left and top edges inside, right and bottom edges outside; a not-a-number value
// or a negative size never contains it.
bool lock_button_contains(const LockButtonRect& rect, shell::PhysicalPosition inner,
                          shell::PhysicalPosition pointer);

// Stores the lock, applies click-through to "main" at once, logs, and when locking starts
// the watcher unless one runs. Does nothing before the application state is registered.
void apply_overlay_lock(const AppHandle& app, bool locked);
// Brings "main" to ignoring the cursor exactly when locked and the pointer is not over the
// button; asks the shell only when that differs from what was last applied with success.
void set_main_click_through(const AppHandle& app, OverlayState& overlay, bool over_button);
// False when the pointer, the rectangle or the window's position is not to be had.
bool cursor_over_lock_button(const AppHandle& app, OverlayState& overlay);

// The watcher thread's body: polls while locked, then clears click-through and its flag.
void overlay_lock_watcher(const AppHandle& app, const std::shared_ptr<OverlayState>& overlay);
// The watcher's last step: clears watcher_running, then looks at the lock once more. True
// when a lock came in meanwhile that started no watcher of its own: this one then holds the
// flag again and goes on polling.
bool watcher_resumes_after_stop(OverlayState& overlay);

// A move of the window by the window manager, as a press on its title bar would start.
shell::ShellStatus start_native_drag(shell::Shell& shell, std::string_view label);

// The lock can work here: the pointer can be read and windows can shape their input.
bool overlay_lock_supported(shell::Shell& shell);

}  // namespace korvane::app
