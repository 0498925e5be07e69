#pragma once
// The user's own character in the store: its entity, name, profile and server, and the loot
// that identifies it.

#include <cstdint>
#include <optional>
#include <string>

#include "store/identity_types.h"
#include "store/store_base.h"

namespace korvane::store {

class LocalIdentity : public virtual StoreBase {
 public:
  bool set_local_player(std::int32_t entity, std::optional<std::string> name);
  void set_local_profile(std::string name, std::uint8_t class_index, bool level_present,
                         std::int32_t level);
  std::optional<std::int64_t> local_actor_id() const;
  // Set by the user: the slot alone, the flags and the names stay.
  void set_local_actor_id(std::optional<std::int64_t> id);
  std::optional<std::string> local_name() const;
  void set_local_name(std::string name);
  // The local name while neither the own-character record nor the loot has identified the
  // player; nullopt once either has.
  std::optional<std::string> unidentified_local_name() const;
  // The identity came from the game's own-character record, not inferred from loot.
  bool identity_from_own_record() const;
  LocalPlayerSummary local_player_summary() const;
  bool record_loot(std::uint32_t object_id, std::int32_t looter, std::string looter_name);
  std::uint16_t local_server_id() const;
  void remember_server_id(std::string name, std::uint16_t server_id);

 protected:
  LocalIdentity() = default;
  ~LocalIdentity() = default;
};

}  // namespace korvane::store
