#include "decode/damage_sequence.h"

#include <atomic>

#include "base/replay_clock.h"

namespace korvane::decode {
namespace {

// Lives for the process and is never reset.
std::atomic<std::uint64_t> damage_event_counter{0};

}  // namespace

store::DamageEvent new_damage_event() {
  return new_damage_event(std::nullopt);
}

store::DamageEvent new_damage_event(std::optional<std::int64_t> packet_time) {
  store::DamageEvent event;
  event.sequence = damage_event_counter.fetch_add(1, std::memory_order_relaxed) + 1;
  // A replayed packet's time makes the clock read needless.
  event.time_ms = packet_time ? *packet_time : base::now_ms();
  return event;
}

std::uint64_t take_sequence_numbers(std::uint64_t count) {
  return damage_event_counter.fetch_add(count, std::memory_order_relaxed) + 1;
}

}  // namespace korvane::decode
