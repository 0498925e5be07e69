#pragma once
// One member of the user's party as the roster record gives it.

#include <cstdint>
#include <string>

namespace korvane::store {

struct PartyRow {
  std::string name;
  std::uint64_t combat_power = 0;
  // Database id; its two highest bytes are the server id.
  std::uint64_t dbid = 0;
  std::uint32_t level = 0;
  std::uint32_t gear_score = 0;
  std::uint16_t server_id = 0;
  std::uint8_t slot = 0;
  // Class index, 9 when the job code maps to none.
  std::uint8_t class_index = 9;
  bool operator==(const PartyRow&) const = default;
};

}  // namespace korvane::store
