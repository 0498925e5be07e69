#pragma once
// Byte buffers lent to the frame texts of decoded events in place of copies: a buffer may be
// changed again only once no text holds it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace korvane::decode {

using SharedBuffer = std::shared_ptr<std::vector<std::uint8_t>>;

// True when buffer exists and nothing else holds it, so it may be changed.
inline bool held_alone(const SharedBuffer& buffer) {
  if (!buffer || buffer.use_count() != 1) return false;
  // The last other holder let go, maybe on another thread: its reads come before the writes
  // that follow.
  std::atomic_thread_fence(std::memory_order_acquire);
  return true;
}

}  // namespace korvane::decode
