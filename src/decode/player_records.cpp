#include "decode/player_records.h"

#include <optional>
#include <string>
#include <string_view>

#include "base/unicode_text.h"
#include "decode/entity_bounds.h"
#include "decode/frame_context.h"
#include "decode/name_readers.h"
#include "decode/spawn_codes.h"
#include "decode/stream_processor.h"
#include "logging/logger.h"
#include "store/class_table.h"
#include "store/data_storage.h"
#include "wire/byte_cursor.h"
#include "wire/byte_search.h"

namespace korvane::decode {

using wire::ByteCursor;

namespace {

using Bytes = std::span<const std::uint8_t>;

bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The tutorial's placeholder name: a dollar sign and at least four ASCII letters or digits.
bool is_tutorial_name(std::string_view name) {
  if (name.size() < 5 || name[0] != '$') return false;
  for (char c : name.substr(1)) {
    if (!is_ascii_alnum(c)) return false;
  }
  return true;
}

struct PlayerRecord {
  std::uint8_t code = 0;
  std::int32_t entity = 0;
  std::string_view name;
  std::size_t name_end = 0;
};

std::optional<PlayerRecord> read_player_record(Bytes chunk, std::size_t i) {
  ByteCursor c(chunk, i);
  const std::optional<std::uint8_t> code = c.u8();
  if (c.u8() != kSpawnSecondByte || (code != kOwnCharacter && !is_player_spawn_code(*code))) {
    return std::nullopt;
  }
  // The entity, four unread bytes, a flags byte (bit 0: a name follows) and the name.
  const std::optional<std::uint32_t> entity = c.varint();
  if (!entity || *entity < 1 || *entity > kMaxEntity) return std::nullopt;
  c.skip(4);
  const std::optional<std::uint8_t> flags = c.u8();
  const std::optional<std::uint8_t> length = c.u8();
  if (!c.ok() || (*flags & 0x01) == 0) return std::nullopt;
  if (*length < 1 || *length > kMaxPlayerNameLength) return std::nullopt;
  const std::optional<std::string_view> name = c.text(*length);
  if (!name || !base::is_valid_utf8(*name)) return std::nullopt;
  return PlayerRecord{*code, static_cast<std::int32_t>(*entity), *name, c.position()};
}

// Server id, class and level after the own character's name.
void apply_own_profile(store::DataStorage& store, Bytes chunk, std::size_t e,
                       const std::string& name) {
  ByteCursor c(chunk, e);
  const std::optional<std::uint16_t> server_id = c.le16();
  const std::optional<std::uint32_t> job = c.le32();
  if (!c.ok()) return;
  const std::uint8_t class_index = store::class_index_from_job_code(*job);
  if (class_index == store::kClassNone || *server_id < 1000 || *server_id > 2999) return;
  // The level, one byte on, when the bytes hold it.
  std::int32_t level = 0;
  bool level_present = false;
  c.skip(1);
  if (const std::optional<std::uint32_t> value = c.le32()) {
    level = static_cast<std::int32_t>(*value);
    level_present = level >= 1 && level <= 99;
  }
  store.remember_server_id(name, *server_id);
  store.set_local_profile(name, class_index, level_present, level);
}

// The scan itself, made inline both in scan_player_records and in the registry's row below, so the
// row costs no second call.
[[gnu::always_inline]] inline void player_records_in(store::DataStorage& store,
                                                     std::span<const std::uint8_t> chunk) {
  static auto& log = logging::logger_for(kStreamProcessorTarget);
  std::size_t i = 0;
  const std::size_t n = chunk.size();
  while (i + 8 < n) {
    // Every record has 36 at i + 1.
    if (ByteCursor(chunk, i + 1).peek() != kSpawnSecondByte) {
      i = wire::find_byte(chunk, i + 2, n - 7, kSpawnSecondByte) - 1;
      continue;
    }
    const std::optional<PlayerRecord> record = read_player_record(chunk, i);
    if (!record) {
      ++i;
      continue;
    }
    if (record->code == kOwnCharacter && is_tutorial_name(record->name)) {
      if (store.set_local_player(record->entity, std::nullopt)) {
        log.info("self record: unnamed tutorial character -> entity {}", record->entity);
      }
      i = record->name_end;
      continue;
    }
    const std::optional<std::string> name = valid_character_name(record->name);
    if (!name) {
      ++i;
      continue;
    }
    store.remember_low_entity_id(record->entity);
    store.set_authoritative_nickname(record->entity, *name);
    if (record->code != kOwnCharacter) {
      log.debug("player record: '{}' -> entity {}", *name, record->entity);
    } else {
      if (store.set_local_player(record->entity, *name)) {
        log.info("self record: local player '{}' -> entity {}", *name, record->entity);
      }
      apply_own_profile(store, chunk, record->name_end, *name);
    }
    i = record->name_end;
  }
}

}  // namespace

void scan_player_records(store::DataStorage& store, std::span<const std::uint8_t> chunk) {
  player_records_in(store, chunk);
}

namespace {

// The scan itself, made inline both in scan_character_list and in the registry's row below, so the
// row costs no second call.
[[gnu::always_inline]] inline void character_list_in(store::DataStorage& store,
                                                     std::span<const std::uint8_t> chunk) {
  static auto& log = logging::logger_for(kStreamProcessorTarget);
  // One look at the store: the name is wanted only while the game has not named the player.
  const std::optional<std::string> local_name = store.unidentified_local_name();
  if (!local_name) return;
  const std::string_view wanted = base::trim_unicode_whitespace(*local_name);
  if (wanted.empty()) return;
  for (std::size_t i = 0; i + 5 < chunk.size(); ++i) {
    // An entity id and a name behind its length.
    ByteCursor c(chunk, i);
    const std::optional<std::uint32_t> id = c.le32();
    const std::optional<std::uint8_t> length = c.u8();
    if (!c.ok() || !is_entity_id(*id)) continue;
    if (*length < 1 || *length > kMaxPlayerNameLength) continue;
    const std::optional<std::string_view> entry = c.text(*length);
    if (!entry || *entry != wanted || !valid_character_name(*entry)) continue;
    const auto entity = static_cast<std::int32_t>(*id);
    store.set_authoritative_nickname(entity, std::string(*entry));
    log.info("char-list: bound local player '{}' -> entity {}", *entry, entity);
    return;
  }
}

}  // namespace

void scan_character_list(store::DataStorage& store, std::span<const std::uint8_t> chunk) {
  character_list_in(store, chunk);
}

bool player_scan(FrameContext& context, std::span<const std::uint8_t> chunk, std::size_t) {
  player_records_in(context.store(), chunk);
  return false;
}

bool character_list_scan(FrameContext& context, std::span<const std::uint8_t> chunk, std::size_t) {
  character_list_in(context.store(), chunk);
  return false;
}

}  // namespace korvane::decode
