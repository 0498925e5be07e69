#pragma once
// Turns a window system's key events into one press per hold. X servers repeat a held key as
// a release and a press carrying the same time stamp; a true release is one not followed by
// such a press. A release that is the last event seen so far stays pending until the next
// event, or until the event queue has stayed quiet (idle), tells which it was.

#include <cstdint>
#include <optional>
#include <set>

namespace korvane::platform {

struct KeyEvent {
  bool press = false;
  std::uint32_t key = 0;   // whatever identifies the combination
  std::uint32_t time = 0;  // the window system's time stamp in ms
};

class KeyRepeatFilter {
 public:
  // The key whose press starts a hold, else none.
  std::optional<std::uint32_t> push(const KeyEvent& event);
  // The queue stayed empty for a while: a pending release was a true one.
  void idle();
  // A release waits for the next event or a quiet queue to tell what it was.
  bool release_pending() const { return pending_release_.has_value(); }

 private:
  std::set<std::uint32_t> held_;
  std::optional<KeyEvent> pending_release_;
};

}  // namespace korvane::platform
