#pragma once
// The store's guarded state for tests and benches that build or inspect a world field by
// field, under the store's lock. Prefer the store's operations where one exists.
//
//   testing::write_state(*store, [](store::detail::StoreState& s) { s.dungeon_id = 7; });

#include <utility>

#include "store/data_storage.h"
#include "store/detail/state_access.h"
#include "store/detail/store_state.h"

namespace korvane::testing {

template <typename F>
decltype(auto) read_state(const store::DataStorage& store, F&& f) {
  return store::detail::StateAccess::read(store, std::forward<F>(f));
}

template <typename F>
decltype(auto) write_state(store::DataStorage& store, F&& f) {
  return store::detail::StateAccess::write(store, std::forward<F>(f));
}

}  // namespace korvane::testing
