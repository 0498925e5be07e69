#include "share/names_to_blind.h"

#include <string>
#include <unordered_map>

namespace korvane::share {

evidence::SliceNames names_to_blind(const store::DataStorage& store) {
  evidence::SliceNames names;
  const auto party = store.read([](const store::StoreState& state) { return state.party_rows; });
  for (const auto& [name, row] : party) names.insert_or_assign(name, row.dbid);
  const auto nicknames = store.read([](const store::StoreState& state) { return state.nicknames; });
  for (const auto& [entity, name] : nicknames) names.emplace(name, 0);
  return names;
}

}  // namespace korvane::share
