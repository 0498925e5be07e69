#include "capture/damage_sequence.h"

#include <atomic>

#include "combat/replay_clock.h"

namespace korvane::capture {
namespace {

// Lives for the process and is never reset.
std::atomic<std::uint64_t> damage_event_counter{0};

}  // namespace

combat::DamageEvent new_damage_event() {
  combat::DamageEvent event;
  event.sequence = damage_event_counter.fetch_add(1, std::memory_order_relaxed) + 1;
  event.time_ms = combat::now_ms();
  return event;
}

}  // namespace korvane::capture
