#pragma once
// The party roster in the store: its members by name, the dungeon and whether the roster is
// recent.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "store/party_row.h"
#include "store/store_base.h"

namespace korvane::store {

class PartyRoster : public virtual StoreBase {
 public:
  void update_party(std::vector<PartyRow> rows, bool complete);
  void set_dungeon_id(std::int32_t dungeon_id);
  std::int32_t dungeon_id() const;
  // By member name.
  std::unordered_map<std::string, PartyRow> party_rows() const;
  // The roster no longer counts as recent until the next party update.
  void mark_roster_stale();
  bool party_roster_is_recent() const;

 protected:
  PartyRoster() = default;
  ~PartyRoster() = default;
};

}  // namespace korvane::store
