#pragma once
// A canonical, sorted text form of the combat store for golden comparisons: every
// non-empty collection and every non-default value, one line per entry, sorted by key.
//
//   EXPECT_EQ(dump_store(*store), R"(revision 1
//   target 300 total=500 first=1000 last=1000 seq=1
//   ...)");

#include <cstdint>
#include <string>

#include "store/data_storage.h"
#include "store/detail/store_state.h"

namespace korvane::testing {

std::string dump_store(const store::DataStorage& store);
// The same for a state the caller already holds (for example a copy).
std::string dump_store_state(const store::detail::StoreState& state);
// The dump with its damage-event sequence numbers ("seq=N", "N@") counted from `base`, the
// number taken just before the events: sequence numbers are process-wide.
std::string with_relative_sequences(const std::string& dump, std::uint64_t base);

}  // namespace korvane::testing
