#pragma once
// What the store keeps under its one lock, and the lock. Only the store's own files and its
// tests see it: the store's header holds a pointer to it, so that its includers see the
// operations alone.

#include <atomic>
#include <mutex>
#include <shared_mutex>

#include "store/detail/ingest_memo.h"
#include "store/detail/store_state.h"
#include "store/store_base.h"

namespace korvane::store::detail {

struct StoreCore {
  std::shared_mutex mutex;
  StoreState state;
  // Look-ups of the damage ingest, kept from one ingest to the next; guarded by the lock.
  IngestMemo ingest_memo;
};

}  // namespace korvane::store::detail

namespace korvane::store {

inline std::unique_lock<std::shared_mutex> StoreBase::change_lock() {
  std::unique_lock lock(core_->mutex);
  core_->ingest_memo.forget();
  local_name_maybe_wanted_.store(true, std::memory_order_release);
  return lock;
}

}  // namespace korvane::store
