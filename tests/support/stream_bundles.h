#pragma once
// Payloads whose stream bundles a game may send and a decoder must open whatever else the
// payload holds or the bundle declares: an int32 -1 in a plain frame before them, a high
// compression ratio, the largest declared size, many bundles side by side. Each bundle carries
// a max-HP record, so a test sees that it was opened in the store.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/frames.h"

namespace korvane::testing {

struct StreamBundleCase {
  std::string name;
  Bytes payload;
  // The max-HP records its bundles hold: entity, HP.
  std::vector<std::pair<std::uint32_t, std::int32_t>> max_hp;
};

// The cases, their entities counted up from first_entity.
std::vector<StreamBundleCase> stream_bundle_cases(std::uint32_t first_entity);

}  // namespace korvane::testing
