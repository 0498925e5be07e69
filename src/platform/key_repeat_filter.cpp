#include "platform/key_repeat_filter.h"

namespace korvane::platform {

std::optional<std::uint32_t> KeyRepeatFilter::push(const KeyEvent& event) {
  if (pending_release_) {
    const KeyEvent release = *pending_release_;
    pending_release_.reset();
    if (event.press && event.key == release.key && event.time == release.time) {
      return std::nullopt;  // auto-repeat: the key is still held
    }
    held_.erase(release.key);
  }
  if (event.press) {
    // A press of a key already held is a repeat of a server that reports repeats as presses.
    if (!held_.insert(event.key).second) return std::nullopt;
    return event.key;
  }
  if (held_.contains(event.key)) pending_release_ = event;
  return std::nullopt;
}

void KeyRepeatFilter::idle() {
  if (pending_release_) held_.erase(pending_release_->key);
  pending_release_.reset();
}

}  // namespace korvane::platform
