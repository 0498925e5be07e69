#pragma once
// The names of the store: nicknames from packets, parked and authoritative ones, the user's
// pins, and the look-ups by entity and by name.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "store/store_base.h"

namespace korvane::store {

class Nicknames : public virtual StoreBase {
 public:
  void set_nickname_from_packet(std::int32_t entity, std::string name);
  void park_pending_nickname(std::int32_t entity, std::string name);
  void set_authoritative_nickname(std::int32_t entity, std::string name);
  void pin_nickname(std::int32_t entity, std::string name);
  void reset_nicknames();
  std::optional<std::string> get_nickname(std::int32_t entity) const;
  std::unordered_map<std::int32_t, std::string> nicknames() const;
  bool has_nickname(std::int32_t entity) const;
  std::optional<std::int32_t> find_entity_by_nickname(std::string_view name) const;
  bool is_in_combat(std::int32_t entity) const;

 protected:
  Nicknames() = default;
  ~Nicknames() = default;
};

}  // namespace korvane::store
