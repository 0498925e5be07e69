#include "decode/player_records.h"

#include <optional>
#include <string>
#include <string_view>

#include "base/unicode_text.h"
#include "decode/byte_readers.h"
#include "decode/detail/byte_search.h"
#include "decode/detail/chunk_scan_readers.h"
#include "decode/entity_bounds.h"
#include "decode/name_readers.h"
#include "decode/stream_processor.h"
#include "logging/logger.h"
#include "store/class_table.h"
#include "store/data_storage.h"

namespace korvane::decode {
namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint8_t kOwnCharacter = 0x33;
constexpr std::size_t kMaxNameLength = 48;

std::string_view text_at(Bytes chunk, std::size_t position, std::size_t length) {
  return {reinterpret_cast<const char*>(chunk.data() + position), length};
}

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
  const std::size_t n = chunk.size();
  const std::uint8_t code = chunk[i];
  if (chunk[i + 1] != 0x36 || (code != kOwnCharacter && code != 0x44 && code != 0x45)) {
    return std::nullopt;
  }
  const std::optional<Varint> entity = read_varint(chunk, i + 2);
  if (!entity || entity->value < 1 || entity->value > kMaxEntity) return std::nullopt;
  const std::size_t k = i + 2 + entity->length;
  if (k + 5 >= n || (chunk[k + 4] & 0x01) == 0) return std::nullopt;
  const std::size_t length = chunk[k + 5];
  if (length < 1 || length > kMaxNameLength || n - (k + 6) < length) return std::nullopt;
  const std::string_view name = text_at(chunk, k + 6, length);
  if (!base::is_valid_utf8(name)) return std::nullopt;
  return PlayerRecord{code, static_cast<std::int32_t>(entity->value), name, k + 6 + length};
}

// Server id, class and level after the own character's name.
void apply_own_profile(store::DataStorage& store, Bytes chunk, std::size_t e,
                       const std::string& name) {
  const std::size_t n = chunk.size();
  if (e + 6 > n) return;
  const std::uint16_t server_id = read_le16(chunk, e);
  const std::uint8_t class_index = store::class_index_from_job_code(read_le32(chunk, e + 2));
  if (class_index == store::kClassNone || server_id < 1000 || server_id > 2999) return;
  std::int32_t level = 0;
  bool level_present = false;
  if (e + 11 <= n) {
    level = static_cast<std::int32_t>(read_le32(chunk, e + 7));
    level_present = level >= 1 && level <= 99;
  }
  store.remember_server_id(name, server_id);
  store.set_local_profile(name, class_index, level_present, level);
}

}  // namespace

void scan_player_records(store::DataStorage& store, std::span<const std::uint8_t> chunk) {
  static auto& log = logging::logger_for(kStreamProcessorTarget);
  std::size_t i = 0;
  const std::size_t n = chunk.size();
  while (i + 8 < n) {
    // Every record has 36 at i + 1.
    if (chunk[i + 1] != 0x36) {
      i = detail::find_byte(chunk, i + 2, n - 7, 0x36) - 1;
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

void scan_character_list(store::DataStorage& store, std::span<const std::uint8_t> chunk) {
  static auto& log = logging::logger_for(kStreamProcessorTarget);
  if (store.read([](const store::StoreState& state) { return state.identity_from_game; })) {
    return;
  }
  const std::optional<std::string> local_name =
      store.read([](const store::StoreState& state) { return state.local_name; });
  if (!local_name) return;
  const std::string_view wanted = base::trim_unicode_whitespace(*local_name);
  if (wanted.empty()) return;
  for (std::size_t i = 0; i + 5 < chunk.size(); ++i) {
    const std::uint32_t id = read_le32(chunk, i);
    if (id < kMinEntity || id > kMaxEntity) continue;
    const std::size_t length = chunk[i + 4];
    if (length < 1 || length > kMaxNameLength || chunk.size() - (i + 5) < length) continue;
    const std::string_view entry = text_at(chunk, i + 5, length);
    if (entry != wanted || !valid_character_name(entry)) continue;
    const auto entity = static_cast<std::int32_t>(id);
    store.set_authoritative_nickname(entity, std::string(entry));
    log.info("char-list: bound local player '{}' -> entity {}", entry, entity);
    return;
  }
}

}  // namespace korvane::decode
