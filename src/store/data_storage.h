#pragma once
// The live combat model: every target with its per-actor and per-skill rows, summons,
// names, the party roster and the user's own character, behind one reader/writer lock. Its
// operations stand in facets, a header each, over that lock (store/store_base.h): what the
// decoders write (store/combat_writes.h), what the statistics read (store/combat_reads.h),
// the names (store/nicknames.h), the local identity (store/local_identity.h) and the party
// roster (store/party_roster.h).

#include <cstdint>
#include <memory>
#include <string_view>

#include "store/combat_reads.h"
#include "store/combat_writes.h"
#include "store/local_identity.h"
#include "store/nicknames.h"
#include "store/party_roster.h"
#include "store/store_maps.h"

namespace korvane::store {

inline constexpr std::string_view kDataStorageTarget =
    "korvane_dps_meter_lib::combat::data_storage";

// Follows summon links to the entity that ultimately owns `entity`: at most 16 links, a
// cycle ends at the first id met twice, ids <= 0 come back unchanged.
std::int32_t root_owner(std::int32_t entity, const OwnerMap& owners);

class DataStorage final : public CombatWrites,
                          public CombatReads,
                          public Nicknames,
                          public LocalIdentity,
                          public PartyRoster {
 public:
  DataStorage() = default;
};

// A new store with every field at its initial value.
std::shared_ptr<DataStorage> new_data_storage();

}  // namespace korvane::store
