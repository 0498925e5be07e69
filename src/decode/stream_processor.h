#pragma once
// The decoder state of one game connection: packet time for replays, the memory of embedded
// damage records, the store and name tables it feeds and reads, the damage-over-time skill
// set, the skill hint that lives for one bundle, and (private to the decoder) the working
// state of the chunk being decoded.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "decode/damage_signatures.h"
#include "decode/detail/shared_buffer.h"
#include "decode/framing.h"
#include "i18n/lookup.h"
#include "i18n/skill_codes.h"
#include "store/data_storage.h"

namespace korvane::decode {

inline constexpr std::string_view kStreamProcessorTarget =
    "korvane_dps_meter_lib::capture::stream_processor";

inline constexpr std::size_t kSignatureLimit = 16384;

// Working storage of the chunk driver: one decode buffer per bundle nesting level, reused so
// decoding a bundle allocates nothing once warm. A decode buffer is
// shared with the frame texts of the events decoded from it (FrameRegion), so they need no
// copy of their bytes; a buffer some text still holds is left to it and replaced. The blocks
// the search inside plain frames opens are only scanned, so they have a buffer of their own.
class BundleScratch {
 public:
  // The level's buffer, to decode into.
  std::vector<std::uint8_t>& buffer(unsigned depth) {
    detail::SharedBuffer& shared = buffers_[depth];
    if (!detail::held_alone(shared)) shared = std::make_shared<std::vector<std::uint8_t>>();
    return *shared;
  }
  // The bytes of the level's buffer when frame texts hold it, so that buffer() replaces it;
  // 0 when buffer() would reuse it.
  std::size_t lent_bytes(unsigned depth) const {
    const detail::SharedBuffer& shared = buffers_[depth];
    return !shared || shared.use_count() == 1 ? 0 : shared->capacity();
  }
  std::vector<std::uint8_t>& search_buffer() { return search_buffer_; }
  // The same buffer, for the frame texts to keep.
  std::shared_ptr<const std::vector<std::uint8_t>> kept_buffer(unsigned depth) const {
    return buffers_[depth];
  }
  // What the bundles of the chunk in progress may still decode.
  DecodeBudget& budget() { return budget_; }

 private:
  DecodeBudget budget_;
  std::array<detail::SharedBuffer, kMaxFlattenDepth + 1> buffers_;
  std::vector<std::uint8_t> search_buffer_;
};

// The bytes the frames being decoded lie in (a chunk, or a decoded bundle), kept at most once
// and only when an event keeps its frame's bytes: a chunk's frames share one copy instead of
// each making its own, and bytes that already lie in a shared buffer are kept as they are.
class FrameRegion {
 public:
  FrameRegion() = default;
  explicit FrameRegion(ByteView bytes) : bytes_(bytes) {}
  // Bytes inside owner, which is kept in place of a copy.
  FrameRegion(ByteView bytes, std::shared_ptr<const std::vector<std::uint8_t>> owner)
      : bytes_(bytes),
        kept_(std::move(owner)),
        origin_(static_cast<std::size_t>(bytes.data() - kept_->data())) {}

  // True when frame lies inside the region.
  bool holds(ByteView frame) const {
    const auto begin = reinterpret_cast<std::uintptr_t>(bytes_.data());
    const auto at = reinterpret_cast<std::uintptr_t>(frame.data());
    return !bytes_.empty() && at >= begin && at - begin <= bytes_.size() &&
           frame.size() <= bytes_.size() - (at - begin);
  }
  // Where a frame the region holds starts in the kept bytes.
  std::size_t offset_of(ByteView frame) const {
    return origin_ + static_cast<std::size_t>(frame.data() - bytes_.data());
  }
  // The kept bytes, copied on the first call unless they lie in a shared buffer.
  const std::shared_ptr<const std::vector<std::uint8_t>>& kept() {
    if (!kept_)
      kept_ = std::make_shared<const std::vector<std::uint8_t>>(bytes_.begin(), bytes_.end());
    return kept_;
  }

 private:
  ByteView bytes_;
  std::shared_ptr<const std::vector<std::uint8_t>> kept_;
  // Where bytes_ starts in the kept bytes.
  std::size_t origin_ = 0;
};

class StreamProcessor;

namespace detail {

// A bundle level the chunk driver has opened: what it puts back when it ends, and whether its
// frames may hold a skill hint.
struct OpenLevel {
  FrameRegion outer_region;
  bool may_hint = false;
  bool outer_may_name = true;
};

// The working state of the chunk driver and the damage batch (decode/stream_chunk.h,
// decode/damage_batch.h): what one call of process_stream_chunk or process_bundle sets up and
// puts back, and the decoders' own caches. Nothing outside the decoder reads or changes it.
struct DecoderState {
  // Set while a chunk (or bundle) is decoded by process_stream_chunk or process_bundle: the
  // clock is read once, for its first event, and its events are stamped with that reading
  // rather than each taking its own (chunk_event_clock), and its damage events wait in
  // pending_events until flush_damage_events (decode/damage_batch.h). Outside a chunk the store
  // reads the clock itself and each event goes at once.
  bool in_chunk = false;
  std::optional<std::int64_t> chunk_clock;
  // Where the frames being decoded lie; empty outside process_stream_chunk and
  // process_bundle.
  FrameRegion frame_region;
  // False while the frames of a level are decoded whose bytes as a whole call for no name
  // pass (frame_name_passes): then none of its frames can.
  bool level_may_name = true;
  std::vector<store::DamageIngest> pending_events;
  // Heals over time waiting with them, each in its place among the events.
  std::vector<store::HealIngest> pending_heals;
  // HP readings that go to the store after them.
  std::vector<store::HpUpdate> pending_hp_updates;
  // The event being filled in outside a chunk (begin_damage_event).
  store::DamageIngest lone_event;
  // The skill_names answers the decoders asked for, by code.
  i18n::SkillCodeCache skill_codes;
  BundleScratch bundle_scratch;
  // By depth; kept here rather than set up for each chunk, since most chunks open none.
  std::array<OpenLevel, kMaxFlattenDepth + 1> open_levels;
};

DecoderState& decoder_state(StreamProcessor& processor);

}  // namespace detail

// The decoder of one game connection. Its owner sets the packet time (replays) and the
// damage-over-time skills (live capture) and may look at what the processor remembers; the
// working state of a chunk in progress is the decoder's own (detail::DecoderState).
class StreamProcessor {
 public:
  // Stamped on damage events instead of the clock when set (replays only).
  std::optional<std::int64_t> packet_time;
  SeenSignatures seen_signatures;
  std::size_t signature_limit = kSignatureLimit;
  // The store the decoded records go to. Record decoders reach it through their FrameContext
  // (decode/frame_context.h), which hands it the waiting events first.
  std::shared_ptr<store::DataStorage> store;
  // Both tables are shared handles: copies see the same table.
  i18n::SkillNames skill_names;
  i18n::NpcTable npc_table;
  std::unordered_set<std::uint32_t> dot_skill_ids;
  // Set (1) while a bundle announced a skill for hint_entity; cleared at bundle start and
  // end and when a damage record uses it.
  std::uint32_t skill_hint_set = 0;
  std::int32_t hint_entity = 0;
  std::uint32_t hint_skill = 0;

  void clear_skill_hint() {
    skill_hint_set = 0;
    hint_entity = 0;
    hint_skill = 0;
  }

 private:
  friend detail::DecoderState& detail::decoder_state(StreamProcessor& processor);
  detail::DecoderState state_;
};

inline detail::DecoderState& detail::decoder_state(StreamProcessor& processor) {
  return processor.state_;
}

StreamProcessor new_stream_processor(std::shared_ptr<store::DataStorage> store,
                                     i18n::SkillNames skill_names, i18n::NpcTable npc_table);

}  // namespace korvane::decode
