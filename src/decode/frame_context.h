#pragma once
// What a record decoder of the registry (decode/record_registry.h) is handed: the processor it
// decodes for, seen through the operations a decoder needs. While a chunk is decoded its damage
// events wait in the processor; the store and the log are reached only through this context,
// which hands the waiting events to the store first, so the store and the log see everything
// in the order it was decoded.

#include <spdlog/logger.h>

#include "decode/damage_batch.h"
#include "decode/stream_processor.h"
#include "i18n/lookup.h"
#include "store/data_storage.h"

namespace korvane::decode {

class FrameContext {
 public:
  explicit FrameContext(StreamProcessor& processor) : processor_(processor) {}

  // The store, once it has every event decoded so far.
  store::DataStorage& store() {
    const detail::DecoderState& state = detail::decoder_state(processor_);
    if (!state.pending_events.empty() || !state.pending_heals.empty() ||
        !state.pending_hp_updates.empty()) {
      flush_damage_events(processor_);
    }
    return *processor_.store;
  }
  // The decoder's logger when it writes lines of level, once the store has every event decoded
  // so far; null when such lines are not written.
  spdlog::logger* log_at(spdlog::level::level_enum level);

  const i18n::NpcTable& npcs() const { return processor_.npc_table; }
  // The processor itself, for the decoders that make damage events and heals
  // (decode/damage_batch.h), which wait with the others.
  StreamProcessor& processor() { return processor_; }
  // HP readings found in a level: they go to the store with the level's waiting events.
  std::vector<store::HpUpdate>& waiting_hp_updates() {
    return detail::decoder_state(processor_).pending_hp_updates;
  }

 private:
  StreamProcessor& processor_;
};

}  // namespace korvane::decode
