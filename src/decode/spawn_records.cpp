/*
 * Reads spawn records and stores what they tell: a player's name, or a summon's or NPC's code,
 * maximum HP and owner. Records arrive two ways: the frame rows hand over one frame with the
 * position after its code, while spawn_scan searches a whole chunk for the code bytes; both end in
 * handle_player_spawn or handle_summon_spawn. Linking a summon by name relies on nicknames already
 * in the store, so it can succeed only after the owner's name is known. Fields are found by
 * pattern within bounded windows, and a candidate that fails its range checks changes nothing.
 */
#include "decode/spawn_records.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "base/unicode_text.h"
#include "decode/entity_bounds.h"
#include "decode/frame_context.h"
#include "decode/name_readers.h"
#include "decode/spawn_codes.h"
#include "i18n/lookup.h"
#include "logging/logger.h"
#include "store/data_storage.h"
#include "wire/byte_cursor.h"
#include "wire/byte_search.h"

namespace korvane::decode {

using wire::ByteCursor;

namespace {

constexpr std::string_view kTarget = "korvane_dps_meter_lib::capture::stream_processor";

constexpr std::size_t kMobCodeWindow = 60;
constexpr std::size_t kMaxHpWindow = 64;
constexpr std::size_t kOwnerMarkerWindow = 120;
constexpr std::uint8_t kSummonKind = 0x5F;
// The 64-bit value 4 102 412 400 000, little-endian, that precedes an owner id.
constexpr std::uint8_t kOwnerMarker[8] = {0x80, 0x75, 0xD5, 0x2A, 0xBB, 0x03, 0x00, 0x00};
constexpr std::uint16_t kMaxParentKeyTag = 9999;
constexpr std::size_t kMaxParentKeyTextLength = 40;

// A name field whose flags byte (bit 0 set) is at flags and whose length byte follows it.
struct SpawnName {
  std::string name;
  // Position just past the name's last byte, where the search for a parent-key entry starts.
  std::size_t end = 0;
};

// Reads flags, length and text in one go and gives nothing when bit 0 is clear, the length is 0 or
// too long, the text runs past the chunk or it is no valid character name. Callers can therefore
// try it at several positions.
std::optional<SpawnName> name_field(std::span<const std::uint8_t> chunk, std::size_t flags) {
  ByteCursor c(chunk, flags);
  const std::optional<std::uint8_t> flag_bits = c.u8();
  const std::optional<std::uint8_t> length = c.u8();
  if (!c.ok() || (*flag_bits & 0x01) == 0) return std::nullopt;
  if (*length < 1 || *length > kMaxPlayerNameLength) return std::nullopt;
  const std::optional<std::string_view> raw = c.text(*length);
  if (!raw) return std::nullopt;
  std::optional<std::string> name = valid_character_name(*raw);
  if (!name) return std::nullopt;
  return SpawnName{std::move(*name), c.position()};
}

// The owner named by the first parent-key entry at or after from.
std::optional<std::int32_t> find_parent_key_owner(std::span<const std::uint8_t> chunk,
                                                  std::size_t from, std::int32_t key) {
  const std::size_t n = chunk.size();
  // The marker byte 06 stands just before p, so p starts at 1 or later. The 13 bytes are the fixed
  // part of an entry: 4 for the owner, 4 unread, 2 zeros, 2 for the tag and 1 for the name length.
  for (std::size_t p = std::max<std::size_t>(from, 1); p + 13 <= n; ++p) {
    ByteCursor c(chunk, p);
    if (c.behind(1) != std::uint8_t{0x06}) continue;
    // The owner, four unread bytes, 00 00, a tag and a name length.
    const std::optional<std::uint32_t> owner = c.le32();
    c.skip(4);
    const std::optional<std::uint16_t> zeros = c.le16();
    const std::optional<std::uint16_t> tag = c.le16();
    const std::optional<std::uint8_t> length = c.u8();
    if (!c.ok()) continue;
    // An entry naming the summon itself is no owner; the search goes on with the next byte.
    if (*owner < 1 || *owner > kMaxEntity || static_cast<std::int32_t>(*owner) == key) continue;
    if (*zeros != 0u || *tag < 1 || *tag > kMaxParentKeyTag) continue;
    if (*length > kMaxParentKeyTextLength) continue;
    const std::optional<std::string_view> name = c.text(*length);
    if (!name || !base::is_valid_utf8(*name)) continue;
    return static_cast<std::int32_t>(*owner);
  }
  return std::nullopt;
}

// The owner id after the first owner marker in body .. body + 120.
std::optional<std::int32_t> find_marker_owner(std::span<const std::uint8_t> chunk,
                                              std::size_t body) {
  const std::size_t n = chunk.size();
  if (n < 8) return std::nullopt;
  // The last start is included, and n - 8 is the last place where the whole marker fits; the check
  // above keeps that subtraction from wrapping.
  const std::size_t last = std::min(body + kOwnerMarkerWindow, n - 8);
  for (std::size_t p = body; p <= last; ++p) {
    ByteCursor c(chunk, p);
    if (!c.next_is(kOwnerMarker)) continue;
    c.skip(sizeof kOwnerMarker);
    const std::optional<std::uint32_t> owner = c.varint();
    if (!owner || *owner < 1 || *owner > kMaxEntity) continue;
    return static_cast<std::int32_t>(*owner);
  }
  return std::nullopt;
}

}  // namespace

// Ids up to 1 000 000 stay as they are, and values from 2^31 up turn negative and stay so. Larger
// ones keep their low 14 bits with bit 14 set, landing in 16384 to 32767: 1 000 001 (0xF4241)
// becomes 0x4241, or 16961. Different large ids can share a key, so look up a summon by this key,
// not by the raw id.
std::int32_t spawn_entity_key(std::uint32_t value) {
  const auto signed_value = static_cast<std::int32_t>(value);
  if (signed_value <= 1'000'000) return signed_value;
  return static_cast<std::int32_t>((value & 0x3FFF) | 0x4000);
}

namespace {

void spawn_records_in(store::DataStorage& store, const i18n::NpcTable& npcs,
                      std::span<const std::uint8_t> chunk) {
  const std::size_t n = chunk.size();
  if (n < 6) return;
  std::size_t i = 0;
  while (i + 5 < n) {
    ByteCursor c(chunk, i);
    if (c.peek(1) != kSpawnSecondByte) {
      // The next 36 at i + 1, with i + 5 < n.
      i = wire::find_byte(chunk, i + 2, n - 4, kSpawnSecondByte) - 1;
      continue;
    }
    const std::uint8_t code = c.peek(0).value_or(0);
    if (!is_spawn_code(code)) {
      ++i;
      continue;
    }
    if (c.behind(1) == std::uint8_t{0x00}) {
      i += 2;
      continue;
    }
    c.skip(2);
    const std::optional<std::uint32_t> entity = c.varint();
    if (!entity) {
      i += 2;
      continue;
    }
    if (is_entity_id(*entity)) {
      if (is_player_spawn_code(code)) {
        handle_player_spawn(store, chunk, i + 2);
      } else if (!store.has_mob_code(spawn_entity_key(*entity))) {
        // Reached only while the key has no mob code; the frame row calls the same function
        // without that check.
        handle_summon_spawn(store, npcs, chunk, i + 2);
      }
    }
    // Goes on right after the entity id, not after the record, so a spawn code inside this
    // record's body is examined too.
    i = c.position();
  }
}

}  // namespace

void handle_player_spawn(store::DataStorage& store, std::span<const std::uint8_t> chunk,
                         std::size_t varint_position) {
  ByteCursor c(chunk, varint_position);
  const std::optional<std::uint32_t> entity = c.varint();
  // The name's flags and length bytes stand 4 and 5 bytes after the id, so at least 6 bytes must
  // remain.
  if (!entity || *entity < 1 || *entity > kMaxEntity || c.remaining() <= 5) return;
  std::optional<SpawnName> name = name_field(chunk, c.position() + 4);
  if (!name) return;
  const auto id = static_cast<std::int32_t>(*entity);
  store.remember_low_entity_id(id);
  store.set_authoritative_nickname(id, std::move(name->name));
}

// Tries three ways to find the owner, in order: a parent-key entry, the spawn's name, the owner
// marker. True only when a link was confirmed; the spawn id, NPC code and HP are stored even when
// it returns false.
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
  const std::uint8_t kind = *c.peek();
  std::optional<SpawnName> spawn_name = name_field(chunk, body + 4);
  if (!spawn_name) spawn_name = name_field(chunk, body + 2);
  // Without a name, the parent-key search starts at a fixed distance into the body.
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
  // Unlike the other two ways, this one works for every kind byte.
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
      // A marker owner must already be known as a player, which the parent-key way does not ask. A
      // refused owner ends the search without trying later markers.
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
  // The NPC code is the three bytes before 00 00 02 or 00 40 02.
  std::size_t q = body;
  while (q < code_limit) {
    const ByteCursor at(chunk, q);
    if (at.next_is(0x00, 0x00, 0x02) || at.next_is(0x00, 0x40, 0x02)) break;
    ++q;
  }
  // The first match decides: if it leaves no room for three code bytes within the body, no code or
  // HP is read.
  if (q >= code_limit || q < body + 3) return;
  ByteCursor code(chunk, q - 3);
  const std::optional<std::uint16_t> code_low = code.le16();
  const std::optional<std::uint8_t> code_high = code.u8();
  // The code is little-endian: bytes 39 30 01 give 12345 + 1 * 65536 = 77881.
  const auto mob_code = static_cast<std::int32_t>(*code_low | *code_high << 16);
  store.reclassify_as_mob(key, mob_code);
  if (i18n::is_boss_npc(npcs, mob_code)) store.add_boss_entity(key);
  if (i18n::is_dummy_npc(npcs, mob_code)) store.add_dummy_entity(key);

  if (n - 2 <= q + 3) return;
  const std::size_t hp_limit = std::min(q + 3 + kMaxHpWindow, n - 2);
  for (std::size_t p = q + 3; p < hp_limit; ++p) {
    ByteCursor c(chunk, p);
    // An HP candidate is a 01 byte followed by current and maximum HP. The bytes may match by
    // chance, so a failed candidate moves the search on by one byte only.
    if (c.u8() != 0x01) continue;
    const std::optional<std::uint32_t> current = c.varint();
    const std::optional<std::uint32_t> maximum = c.varint();
    if (!c.ok()) continue;
    const auto h = static_cast<std::int32_t>(*current);
    const auto m = static_cast<std::int32_t>(*maximum);
    // 200 of 500 passes and stores 500, while 500 of 200 does not. Values from 2^31 up are
    // negative here and fail as well.
    if (h >= 1 && m >= h) {
      store.set_max_hp(key, m);
      return;
    }
  }
}

bool summon_spawn_record(FrameContext& context, std::span<const std::uint8_t> frame,
                         std::size_t body) {
  return handle_summon_spawn(context.store(), context.npcs(), frame, body);
}

bool player_spawn_record(FrameContext& context, std::span<const std::uint8_t> frame,
                         std::size_t body) {
  // The result stays false even when a name was stored, so this row does not count as having taken
  // the frame.
  handle_player_spawn(context.store(), frame, body);
  return false;
}

bool spawn_scan(FrameContext& context, std::span<const std::uint8_t> chunk, std::size_t) {
  spawn_records_in(context.store(), context.npcs(), chunk);
  return false;
}

}  // namespace korvane::decode
