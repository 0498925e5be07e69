// Global hotkeys on X11: passive key grabs on the root window, on a connection of the hotkey
// thread's own. XCB rather than Xlib, because a refused grab (BadAccess: another client holds
// the combination) then comes back as the reply to that one request, not through Xlib's
// process-wide error handler, which the window toolkit owns.
#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "platform/hotkeys.h"
#include "platform/key_repeat_filter.h"
#include "platform/linux/x11_keys.h"
#include "platform/linux/xcb_display.h"

namespace korvane::platform {
namespace {

constexpr std::uint32_t kNumLockKeysym = 0xFF7F;

struct Grab {
  xcb_keycode_t keycode = 0;
  std::uint16_t modifiers = 0;  // the Shift/Ctrl/Mod1/Mod4 part
};

class X11HotkeyBackend final : public HotkeyBackend {
 public:
  explicit X11HotkeyBackend(const std::string& display_name) : display_(display_name) {
    if (display_.screen() == nullptr) return;
    root_ = display_.screen()->root;
    read_keyboard_mapping(xcb_get_setup(connection()));
    num_lock_mask_ = modifier_mask_of(kNumLockKeysym).value_or(XCB_MOD_MASK_2);
    usable_ = true;
  }

  bool register_hotkey(HotkeyId id, HotkeySpec spec) override {
    cause_ = kHotkeyTakenCause;
    if (!usable_) {
      cause_ = "no X display to take keys on";
      return false;
    }
    if (grabs_.contains(id)) return false;
    const std::optional<std::uint32_t> keysym = keysym_for_virtual_key(spec.key);
    const std::optional<xcb_keycode_t> keycode = keysym ? keycode_of(*keysym) : std::nullopt;
    if (!keycode) {
      cause_ = "no such key on this keyboard";
      return false;
    }
    const Grab grab{*keycode, x11_modifier_mask(spec.modifiers)};
    std::vector<xcb_void_cookie_t> cookies;
    for (std::uint16_t extra : lock_variants()) {
      cookies.push_back(xcb_grab_key_checked(connection(), 1, root_, grab.modifiers | extra,
                                             grab.keycode, XCB_GRAB_MODE_ASYNC,
                                             XCB_GRAB_MODE_ASYNC));
    }
    bool taken = true;
    for (xcb_void_cookie_t cookie : cookies) {
      if (xcb_generic_error_t* error = xcb_request_check(connection(), cookie)) {
        taken = false;  // BadAccess when another client holds it
        std::free(error);
      }
    }
    if (!taken) {
      ungrab(grab);  // the variants that did succeed
      return false;
    }
    grabs_[id] = grab;
    return true;
  }

  std::string failure_cause() const override { return cause_; }

  void unregister_hotkey(HotkeyId id) override {
    auto found = grabs_.find(id);
    if (found == grabs_.end()) return;
    ungrab(found->second);
    grabs_.erase(found);
  }

  std::optional<HotkeyId> next_press() override {
    if (!usable_) return std::nullopt;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection())) {
      std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
      const std::uint8_t type = event->response_type & 0x7F;
      if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) continue;
      const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
      const std::optional<std::uint32_t> held =
          filter_.push({type == XCB_KEY_PRESS, key->detail, key->time});
      if (!held) continue;
      const std::uint16_t modifiers = key->state & kX11HotkeyModifiers;
      for (const auto& [id, grab] : grabs_) {
        if (grab.keycode == *held && grab.modifiers == modifiers) return id;
      }
    }
    return std::nullopt;
  }

  void wait(std::chrono::milliseconds quiet_period, const StopSignal& stop) override {
    // A broken connection's descriptor would read as ready at once: the stop alone then.
    const int fd = usable_ && !xcb_connection_has_error(connection())
                       ? xcb_get_file_descriptor(connection())
                       : -1;
    const std::optional<std::chrono::milliseconds> limit =
        filter_.release_pending() ? std::optional(quiet_period) : std::nullopt;
    if (stop.wait_readable(fd, limit) == WaitOutcome::TimedOut) filter_.idle();
  }

 private:
  std::array<std::uint16_t, 4> lock_variants() const {
    return {0, XCB_MOD_MASK_LOCK, num_lock_mask_,
            static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | num_lock_mask_)};
  }

  void ungrab(const Grab& grab) {
    for (std::uint16_t extra : lock_variants()) {
      xcb_ungrab_key(connection(), grab.keycode, root_, grab.modifiers | extra);
    }
    // A round trip, so the server has let the keys go when this returns: another client that
    // grabs them right after must not find them still taken.
    std::free(xcb_get_input_focus_reply(connection(), xcb_get_input_focus(connection()), nullptr));
  }

  void read_keyboard_mapping(const xcb_setup_t* setup) {
    min_keycode_ = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* reply =
        xcb_get_keyboard_mapping_reply(connection(),
                                       xcb_get_keyboard_mapping(connection(), setup->min_keycode,
                                                                static_cast<std::uint8_t>(count)),
                                       nullptr);
    if (reply == nullptr) return;
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(reply);
    const int length = xcb_get_keyboard_mapping_keysyms_length(reply);
    keysyms_.assign(keysyms, keysyms + length);
    keysyms_per_keycode_ = reply->keysyms_per_keycode;
    std::free(reply);
  }

  // As Xlib's XKeysymToKeycode: the first column of every key first, then the second, ...
  std::optional<xcb_keycode_t> keycode_of(std::uint32_t keysym) const {
    if (keysyms_per_keycode_ == 0) return std::nullopt;
    const std::size_t keys = keysyms_.size() / keysyms_per_keycode_;
    for (std::size_t column = 0; column < keysyms_per_keycode_; ++column) {
      for (std::size_t key = 0; key < keys; ++key) {
        if (keysyms_[key * keysyms_per_keycode_ + column] == keysym) {
          return static_cast<xcb_keycode_t>(min_keycode_ + key);
        }
      }
    }
    return std::nullopt;
  }

  // The modifier bit whose keys include the keysym's key (NumLock moves between keyboards).
  std::optional<std::uint16_t> modifier_mask_of(std::uint32_t keysym) const {
    const std::optional<xcb_keycode_t> keycode = keycode_of(keysym);
    if (!keycode) return std::nullopt;
    xcb_get_modifier_mapping_reply_t* reply = xcb_get_modifier_mapping_reply(
        connection(), xcb_get_modifier_mapping(connection()), nullptr);
    if (reply == nullptr) return std::nullopt;
    const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(reply);
    std::optional<std::uint16_t> mask;
    for (int modifier = 0; modifier < 8 && !mask; ++modifier) {
      for (int i = 0; i < reply->keycodes_per_modifier; ++i) {
        if (keycodes[modifier * reply->keycodes_per_modifier + i] == *keycode) {
          mask = static_cast<std::uint16_t>(1u << modifier);
          break;
        }
      }
    }
    std::free(reply);
    return mask;
  }

  xcb_connection_t* connection() const { return display_.connection(); }

  XcbDisplay display_;
  xcb_window_t root_ = 0;
  bool usable_ = false;
  std::uint16_t num_lock_mask_ = XCB_MOD_MASK_2;
  xcb_keycode_t min_keycode_ = 0;
  std::size_t keysyms_per_keycode_ = 0;
  std::vector<xcb_keysym_t> keysyms_;
  std::map<HotkeyId, Grab> grabs_;
  KeyRepeatFilter filter_;
  std::string cause_{kHotkeyTakenCause};
};

}  // namespace

std::unique_ptr<HotkeyBackend> make_hotkey_backend(const std::string& display_name) {
  return std::make_unique<X11HotkeyBackend>(display_name);
}

}  // namespace korvane::platform
