#pragma once
// What every facet of the store works on: the one reader/writer lock and what it guards (behind
// the implementation, store/detail/store_core.h), and the values read without it. Every
// operation of a facet takes the lock itself for its own duration.

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace korvane::store {

namespace detail {
struct StateAccess;
struct StoreCore;
}  // namespace detail

class StoreBase {
 public:
  StoreBase(const StoreBase&) = delete;
  StoreBase& operator=(const StoreBase&) = delete;

  // --- Values outside the lock -------------------------------------------------------
  // +1 for every ingested damage event that was accumulated.
  std::uint64_t revision() const { return revision_.load(); }
  std::int64_t last_event_ms() const { return last_event_ms_.load(); }
  std::int64_t last_zone_reset_ms() const { return last_zone_reset_ms_.load(); }
  bool segment_reset() const { return segment_reset_.load(); }
  // Takes the segment-reset flag (exchange to false); the calculator drops its caches on true.
  bool take_segment_reset() { return segment_reset_.exchange(false); }

  // Partial reset: the current combat segment only.
  void clear_combat_segment();

 protected:
  StoreBase();
  ~StoreBase();

  // The write lock of an operation that may change what the ingest memo holds (players,
  // summons, targets and their rows, classes): the memo is forgotten with it. The damage
  // ingest and the operations on HP, heals and actor values take the lock plainly, and so do
  // a spawn id or mob code seen again, which change nothing the memo holds.
  // It also marks the local name as possibly wanted again: only these operations change the
  // local identity.
  std::unique_lock<std::shared_mutex> change_lock();

  // The lock and what it guards.
  const std::unique_ptr<detail::StoreCore> core_;
  std::atomic<std::uint64_t> revision_{0};
  std::atomic<std::int64_t> last_event_ms_{std::numeric_limits<std::int64_t>::min()};
  std::atomic<std::int64_t> last_zone_reset_ms_{std::numeric_limits<std::int64_t>::min()};
  std::atomic<bool> segment_reset_{false};
  // False only while the store holds no local name that the game has not confirmed, so that
  // the decoder's question for one (asked for every bundle) mostly needs no lock. Written
  // with the lock held: true by every change_lock(), false by a reader that found none.
  mutable std::atomic<bool> local_name_maybe_wanted_{true};

 private:
  // Field-by-field access for tests and benches that build a whole world.
  friend struct detail::StateAccess;
};

}  // namespace korvane::store
