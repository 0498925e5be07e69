#pragma once
// Inner steps of the store's operations. Each runs on data whose lock the calling
// operation already holds, so operations can share work without taking the lock twice.

#include <cstdint>
#include <string>

#include "store/data_storage.h"
#include "store/detail/ingest_memo.h"
#include "store/detail/store_state.h"

namespace korvane::store {
// The store's own files name the state and its keys plainly.
using detail::DotHoldKey;
using detail::StoreState;
}  // namespace korvane::store

namespace korvane::store::store_steps {

// Empties the current combat segment (targets, held DOT events, hits by players, kills,
// HP, heals) and clears the boss segment and the current target.
void clear_segment(StoreState& state);

// Removes the rows of player-side actors on player-side targets.
void drop_friendly_targets(StoreState& state);

// The naming rule: strength checks, eviction of other holders, player marking and the
// local-identity binding.
void set_nickname(StoreState& state, std::int32_t entity, const std::string& name, bool forced);

// Gives party members' names to the one unnamed player entity of their class; true when it
// named one.
bool resolve_roster(StoreState& state);

// Adds one hit to the target's entry, actor row and skill row; with a memo, rows it holds
// are not looked up again and rows looked up are remembered.
void accumulate_target_hit(StoreState& state, const DamageEvent& event,
                           detail::IngestMemo* memo = nullptr);

}  // namespace korvane::store::store_steps
