#pragma once
// One damage hit as the decoder hands it to the combat store.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "store/hit_types.h"

namespace korvane::store {

// The hit-type codes of one hit in the order found, kept in place: the decoder finds at most
// seven, and an allocation per hit would cost more than the rest of the record.
class HitFlags {
 public:
  static constexpr std::size_t kCapacity = 16;

  HitFlags() = default;
  HitFlags(std::initializer_list<std::uint8_t> codes) { assign(codes); }
  void assign(std::initializer_list<std::uint8_t> codes) {
    size_ = 0;
    for (std::uint8_t code : codes) push_back(code);
  }
  // Codes past the capacity are dropped.
  void push_back(std::uint8_t code) {
    if (size_ < kCapacity) codes_[size_++] = code;
  }
  const std::uint8_t* begin() const { return codes_.data(); }
  const std::uint8_t* end() const { return codes_.data() + size_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool operator==(const HitFlags& other) const {
    return std::equal(begin(), end(), other.begin(), other.end());
  }

 private:
  std::array<std::uint8_t, kCapacity> codes_{};
  std::uint8_t size_ = 0;
};

// The frame an event was read from, as hex text made only when asked for: the frame's bytes
// are kept once and shared by its events (the bytes kept may hold more than the frame, e.g.
// the whole chunk, so that a chunk's frames share one copy).
struct FrameText {
  std::shared_ptr<const std::vector<std::uint8_t>> frame;
  // Where the event's record list starts in the kept bytes; the text begins there.
  std::size_t offset = 0;
  // A record list embedded in another frame is shown behind the length FF 01.
  bool embedded = false;
  // Where the frame ends in the kept bytes; the text ends there (or at their end).
  std::size_t end = static_cast<std::size_t>(-1);

  // Upper-case hex bytes separated by single spaces.
  std::string text() const;
  bool empty() const { return !embedded && (!frame || offset >= text_end()); }

 private:
  std::size_t text_end() const { return frame ? std::min(end, frame->size()) : 0; }
};

// The time_ms of an event the store stamps on ingest with the clock reading it takes there
// anyway, so a live event costs one clock read.
inline constexpr std::int64_t kStampOnIngest = std::numeric_limits<std::int64_t>::min();

struct DamageEvent {
  // Hit-type codes in the order the decoder found them.
  HitFlags hit_flags;
  // The frame (from its record list on) as upper-case hex bytes separated by single spaces.
  FrameText frame_hex;
  // Process-wide, 1 for the first event.
  std::uint64_t sequence = 0;
  std::int64_t time_ms = 0;
  std::int32_t actor_id = 0;
  std::int32_t target_id = 0;
  // Base damage: the record's damage without the multi-hit part.
  std::int32_t damage = 0;
  std::uint32_t skill_code = 0;
  std::uint32_t hit_kind = 0;
  std::uint32_t multi_hit_count = 0;
  std::uint32_t multi_hit_damage = 0;
  // Regeneration value, 0 when the record carries none.
  std::uint32_t extra_value = 0;
  bool is_dot = false;
  SpecFlags specs;
};

// What the store counts for the hit: base plus multi-hit damage, 32-bit wrap-around.
inline std::int32_t event_amount(const DamageEvent& event) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(event.damage) +
                                   event.multi_hit_damage);
}

}  // namespace korvane::store
