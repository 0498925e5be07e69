/*
 * Merges the party roster and the nicknames of a store copy into one set of names with ids.
 */
#include "share/names_to_blind.h"

#include <string>
#include <unordered_map>

namespace korvane::share {

evidence::SliceNames names_to_blind(const store::DataStorage& store) {
  evidence::SliceNames names;
  const store::StoreCopy parts =
      store.copy(store::copy_part::kPartyRows | store::copy_part::kNicknames);
  for (const auto& [name, row] : parts.party_rows) names.insert_or_assign(name, row.dbid);
  // emplace leaves an existing name alone, so a party member keeps its dbid; this loop must come
  // second.
  for (const auto& [entity, name] : parts.nicknames) names.emplace(name, 0);
  return names;
}

}  // namespace korvane::share
