#pragma once
// The whole guarded state under the store's lock, for tests and benches that build or
// inspect a world field by field. Keep the section short and call no store operation inside.

#include <mutex>
#include <shared_mutex>
#include <utility>

#include "store/data_storage.h"
#include "store/detail/store_core.h"
#include "store/detail/store_state.h"

namespace korvane::store::detail {

struct StateAccess {
  template <typename F>
  static decltype(auto) read(const DataStorage& store, F&& f) {
    std::shared_lock lock(store.core_->mutex);
    return std::forward<F>(f)(static_cast<const StoreState&>(store.core_->state));
  }
  template <typename F>
  static decltype(auto) write(DataStorage& store, F&& f) {
    const auto lock = store.change_lock();
    return std::forward<F>(f)(store.core_->state);
  }
};

}  // namespace korvane::store::detail
