#include "decode/spawn_records.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "base/unicode_text.h"
#include "decode/byte_cursor.h"
#include "decode/detail/byte_search.h"
#include "decode/entity_bounds.h"
#include "decode/name_readers.h"
#include "i18n/lookup.h"
#include "logging/logger.h"
#include "store/data_storage.h"

namespace korvane::decode {
namespace {

constexpr std::string_view kTarget = "korvane_dps_meter_lib::capture::stream_processor";

constexpr std::size_t kMaxSpawnNameLength = 48;
constexpr std::size_t kMobCodeWindow = 60;
constexpr std::size_t kMaxHpWindow = 64;
constexpr std::size_t kOwnerMarkerWindow = 120;
constexpr std::uint8_t kSummonKind = 0x5F;
// The 64-bit value 4 102 412 400 000, little-endian, that precedes an owner id.
constexpr std::uint8_t kOwnerMarker[8] = {0x80, 0x75, 0xD5, 0x2A, 0xBB, 0x03, 0x00, 0x00};

bool is_spawn_code(std::uint8_t first) {
  return first == 0x40 || first == 0x41 || first == 0x44 || first == 0x45;
}

std::string_view text_at(std::span<const std::uint8_t> chunk, std::size_t start,
                         std::size_t length) {
  return {reinterpret_cast<const char*>(chunk.data() + start), length};
}

// A name field whose flags byte (bit 0 set) is at flags and whose length byte follows it.
struct SpawnName {
  std::string name;
  std::size_t end = 0;
};

std::optional<SpawnName> name_field(std::span<const std::uint8_t> chunk, std::size_t flags) {
  const std::size_t n = chunk.size();
  if (flags + 1 >= n) return std::nullopt;
  if ((chunk[flags] & 0x01) == 0) return std::nullopt;
  const std::size_t length = chunk[flags + 1];
  if (length < 1 || length > kMaxSpawnNameLength) return std::nullopt;
  const std::size_t start = flags + 2;
  if (start + length > n) return std::nullopt;
  std::optional<std::string> name = valid_character_name(text_at(chunk, start, length));
  if (!name) return std::nullopt;
  return SpawnName{std::move(*name), start + length};
}

// The owner named by the first parent-key entry at or after from.
std::optional<std::int32_t> find_parent_key_owner(std::span<const std::uint8_t> chunk,
                                                  std::size_t from, std::int32_t key) {
  const std::size_t n = chunk.size();
  for (std::size_t p = std::max<std::size_t>(from, 1); p + 13 <= n; ++p) {
    if (chunk[p - 1] != 0x06) continue;
    // The owner, four unread bytes, 00 00, a tag and a name length; p + 13 <= n holds them.
    ByteCursor c(chunk, p);
    const std::uint32_t owner = *c.le32();
    if (owner < 1 || owner > kMaxEntity || static_cast<std::int32_t>(owner) == key) continue;
    c.skip(4);
    if (c.le16() != 0u) continue;
    const std::uint16_t tag = *c.le16();
    if (tag < 1 || tag > 9999) continue;
    const std::size_t length = *c.u8();
    if (length > 40 || length > c.remaining()) continue;
    if (!base::is_valid_utf8(text_at(chunk, c.position(), length))) continue;
    return static_cast<std::int32_t>(owner);
  }
  return std::nullopt;
}

// The owner id after the first owner marker in body .. body + 120.
std::optional<std::int32_t> find_marker_owner(std::span<const std::uint8_t> chunk,
                                              std::size_t body) {
  const std::size_t n = chunk.size();
  if (n < 8) return std::nullopt;
  const std::size_t last = std::min(body + kOwnerMarkerWindow, n - 8);
  for (std::size_t p = body; p <= last; ++p) {
    if (!std::equal(std::begin(kOwnerMarker), std::end(kOwnerMarker), chunk.begin() + p)) continue;
    ByteCursor c(chunk, p + 8);
    const std::optional<std::uint32_t> owner = c.varint();
    if (!owner || *owner < 1 || *owner > kMaxEntity) continue;
    return static_cast<std::int32_t>(*owner);
  }
  return std::nullopt;
}

}  // namespace

std::int32_t spawn_entity_key(std::uint32_t value) {
  const auto signed_value = static_cast<std::int32_t>(value);
  if (signed_value <= 1'000'000) return signed_value;
  return static_cast<std::int32_t>((value & 0x3FFF) | 0x4000);
}

void scan_spawn_records(store::DataStorage& store, const i18n::NpcTable& npcs,
                        std::span<const std::uint8_t> chunk) {
  const std::size_t n = chunk.size();
  if (n < 6) return;
  std::size_t i = 0;
  while (i + 5 < n) {
    if (chunk[i + 1] != 0x36) {
      // The next 36 at i + 1, with i + 5 < n.
      i = detail::find_byte(chunk, i + 2, n - 4, 0x36) - 1;
      continue;
    }
    if (!is_spawn_code(chunk[i])) {
      ++i;
      continue;
    }
    if (i > 0 && chunk[i - 1] == 0x00) {
      i += 2;
      continue;
    }
    ByteCursor c(chunk, i + 2);
    const std::optional<std::uint32_t> entity = c.varint();
    if (!entity) {
      i += 2;
      continue;
    }
    const std::size_t after = c.position();
    if (*entity >= kMinEntity && *entity <= kMaxEntity) {
      if (chunk[i] == 0x44 || chunk[i] == 0x45) {
        handle_player_spawn(store, chunk, i + 2);
      } else if (!store.has_mob_code(spawn_entity_key(*entity))) {
        handle_summon_spawn(store, npcs, chunk, i + 2);
      }
    }
    i = after;
  }
}

void handle_player_spawn(store::DataStorage& store, std::span<const std::uint8_t> chunk,
                         std::size_t varint_position) {
  ByteCursor c(chunk, varint_position);
  const std::optional<std::uint32_t> entity = c.varint();
  if (!entity || *entity < 1 || *entity > kMaxEntity || c.remaining() <= 5) return;
  std::optional<SpawnName> name = name_field(chunk, c.position() + 4);
  if (!name) return;
  const auto id = static_cast<std::int32_t>(*entity);
  store.remember_low_entity_id(id);
  store.set_authoritative_nickname(id, std::move(name->name));
}

bool handle_summon_spawn(store::DataStorage& store, const i18n::NpcTable& npcs,
                         std::span<const std::uint8_t> chunk, std::size_t varint_position) {
  static auto& log = logging::logger_for(kTarget);
  ByteCursor c(chunk, varint_position);
  const std::optional<std::uint32_t> entity = c.varint();
  if (!entity) return false;
  const std::int32_t key = spawn_entity_key(*entity);
  store.add_summon_spawn_id(key);
  store.remember_low_entity_id(key);

  const std::size_t n = chunk.size();
  const std::size_t body = c.position();
  if (body + 2 >= n) {
    apply_npc_spawn(store, npcs, chunk, body, key);
    return false;
  }
  const std::uint8_t kind = chunk[body];
  std::optional<SpawnName> spawn_name = name_field(chunk, body + 4);
  if (!spawn_name) spawn_name = name_field(chunk, body + 2);
  const std::size_t name_end = spawn_name ? spawn_name->end : body + 5;

  apply_npc_spawn(store, npcs, chunk, body, key);

  if (kind == kSummonKind && name_end + 13 <= n) {
    if (const std::optional<std::int32_t> owner = find_parent_key_owner(chunk, name_end, key)) {
      store.remember_low_entity_id(*owner);
      store.confirm_summon(key, *owner);
      log.debug("Summon {} linked to owner {} via parent_key", key, *owner);
      return true;
    }
  }
  if (spawn_name) {
    const std::optional<std::int32_t> owner = store.find_entity_by_nickname(spawn_name->name);
    if (owner && *owner != key) {
      store.confirm_summon(key, *owner);
      log.trace("Summon {} linked to owner {} via spawn name '{}'", key, *owner, spawn_name->name);
      return true;
    }
  }
  if (kind == kSummonKind) {
    if (const std::optional<std::int32_t> owner = find_marker_owner(chunk, body)) {
      if (*owner == key || !store.is_player(*owner)) return false;
      store.confirm_summon(key, *owner);
      return true;
    }
  }
  return false;
}

void apply_npc_spawn(store::DataStorage& store, const i18n::NpcTable& npcs,
                     std::span<const std::uint8_t> chunk, std::size_t body, std::int32_t key) {
  const std::size_t n = chunk.size();
  if (n < 2 || n - 2 <= body) return;
  const std::size_t code_limit = std::min(body + kMobCodeWindow, n - 2);
  std::size_t q = body;
  while (q < code_limit && !(chunk[q] == 0x00 && (chunk[q + 1] == 0x00 || chunk[q + 1] == 0x40) &&
                             chunk[q + 2] == 0x02)) {
    ++q;
  }
  if (q >= code_limit || q < body + 3) return;
  const auto mob_code =
      static_cast<std::int32_t>(chunk[q - 3] | chunk[q - 2] << 8 | chunk[q - 1] << 16);
  store.reclassify_as_mob(key, mob_code);
  if (i18n::is_boss_npc(npcs, mob_code)) store.add_boss_entity(key);
  if (i18n::is_dummy_npc(npcs, mob_code)) store.add_dummy_entity(key);

  if (n - 2 <= q + 3) return;
  const std::size_t hp_limit = std::min(q + 3 + kMaxHpWindow, n - 2);
  for (std::size_t p = q + 3; p < hp_limit; ++p) {
    if (chunk[p] != 0x01) continue;
    ByteCursor c(chunk, p + 1);
    const std::optional<std::uint32_t> current = c.varint();
    const std::optional<std::uint32_t> maximum = c.varint();
    if (!maximum) continue;
    const auto h = static_cast<std::int32_t>(*current);
    const auto m = static_cast<std::int32_t>(*maximum);
    if (h >= 1 && m >= h) {
      store.set_max_hp(key, m);
      return;
    }
  }
}

}  // namespace korvane::decode
