#pragma once
// The details builders walk the store's hash maps in key order, so one combat model always
// gives the same entries, the same first-met rows and the same hit-time concatenation.

#include <algorithm>
#include <vector>

namespace korvane::stats {

// Pointers to the map's entries, sorted by key; valid while the map is unchanged.
template <typename Map>
std::vector<const typename Map::value_type*> entries_by_key(const Map& map) {
  std::vector<const typename Map::value_type*> entries;
  entries.reserve(map.size());
  for (const auto& entry : map) entries.push_back(&entry);
  std::sort(entries.begin(), entries.end(),
            [](const auto* a, const auto* b) { return a->first < b->first; });
  return entries;
}

// The same with pointers through which the entries may be changed (not their keys).
template <typename Map>
std::vector<typename Map::value_type*> mutable_entries_by_key(Map& map) {
  std::vector<typename Map::value_type*> entries;
  entries.reserve(map.size());
  for (auto& entry : map) entries.push_back(&entry);
  std::sort(entries.begin(), entries.end(),
            [](const auto* a, const auto* b) { return a->first < b->first; });
  return entries;
}

}  // namespace korvane::stats
