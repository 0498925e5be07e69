/*
 * Scans a chunk for 04 8D markers and tries to read a loot record behind each: an object id, a set
 * flag byte, then a server id and length-prefixed name with the looter's id somewhere before them.
 * Matching leaves the store untouched; only a complete match is applied to it. The scan then
 * resumes after the matched name, or just past the marker when the candidate failed, so a marker
 * inside a rejected candidate is still found.
 */
#include "decode/loot_records.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "decode/entity_bounds.h"
#include "decode/frame_context.h"
#include "decode/name_readers.h"
#include "decode/stream_processor.h"
#include "logging/logger.h"
#include "store/data_storage.h"
#include "wire/byte_cursor.h"
#include "wire/byte_readers.h"
#include "wire/byte_search.h"

namespace korvane::decode {

using wire::ByteCursor;
using wire::find_varint_before;

namespace {

using Bytes = std::span<const std::uint8_t>;

// How far past the flag byte the server id may lie.
constexpr std::size_t kSearchSpan = 132;
constexpr std::uint16_t kMinServerId = 1000;
constexpr std::uint16_t kMaxServerId = 2999;

[[gnu::always_inline]] inline std::optional<std::size_t> find_marker(Bytes chunk,
                                                                     std::size_t from) {
  // The 8D after a 04, one past the marker's start.
  const std::size_t n = chunk.size();
  // Starting one past from keeps the 04 itself at or after from, so a restart cannot return an
  // earlier marker again.
  for (std::size_t r = wire::find_byte(chunk, from + 1, n, 0x8D); r < n;
       r = wire::find_byte(chunk, r + 1, n, 0x8D)) {
    if (ByteCursor(chunk, r).behind(1) == std::uint8_t{0x04}) return r - 1;
  }
  return std::nullopt;
}

struct LootMatch {
  std::size_t server_at = 0;
  std::uint16_t server_id = 0;
  std::int32_t looter = 0;
  std::string name;
};

// Tries each offset after the flag byte as the server id's place and takes the first that passes
// every test. Here a is the position just after the object id; the caller has made sure that at
// least one offset fits.
std::optional<LootMatch> find_looter(Bytes chunk, std::size_t a, std::uint32_t object) {
  const std::size_t n = chunk.size();
  // Stopping two short of the chunk's end leaves room for the two id bytes and the length byte.
  // With a = 10 and 200 bytes, x runs from 15 to 141.
  const std::size_t end = std::min(a + kSearchSpan, n - 2);
  for (std::size_t x = a + 5; x < end; ++x) {
    // The server id and the looter's name behind its length.
    ByteCursor c(chunk, x);
    const std::optional<std::uint16_t> server_id = c.le16();
    const std::optional<std::uint8_t> length = c.u8();
    if (!c.ok() || *server_id < kMinServerId || *server_id > kMaxServerId) continue;
    const std::optional<std::uint32_t> looter =
        find_varint_before(chunk, x, a + 4, kMinEntity, kMaxNamedEntity, false);
    // The looter has to be a different entity from the object it looted.
    if (!looter || *looter == object) continue;
    if (*length < 1 || *length > kMaxPlayerNameLength) continue;
    const std::optional<std::string_view> raw_name = c.text(*length);
    if (!raw_name) continue;
    std::optional<std::string> name = valid_character_name(*raw_name);
    if (!name) continue;
    return LootMatch{x, *server_id, static_cast<std::int32_t>(*looter), std::move(*name)};
  }
  return std::nullopt;
}

// The looter's name and server id are stored for every match. A confirmed summon is also linked to
// the looter as its owner and goes no further; otherwise loot is recorded only when the object is
// a target.
void apply_loot(store::DataStorage& store, std::uint32_t object, const LootMatch& match) {
  static auto& log = logging::logger_for(kStreamProcessorTarget);
  const auto object_entity = static_cast<std::int32_t>(object);
  const bool summon = store.is_confirmed_summon(object_entity);
  if (summon) store.link_summon(match.looter, object_entity);
  store.set_nickname_from_packet(match.looter, match.name);
  store.remember_server_id(match.name, match.server_id);
  if (summon || !store.is_target(object_entity)) return;
  if (store.record_loot(object, match.looter, match.name)) {
    log.info("loot record: local player '{}' -> entity {}", match.name, match.looter);
  }
}

// The scan itself, made inline both in scan_loot_records and in the registry's row below, so the
// row costs no second call.
[[gnu::always_inline]] inline void loot_records_in(store::DataStorage& store,
                                                   std::span<const std::uint8_t> chunk) {
  const std::size_t n = chunk.size();
  if (n < 2) return;
  std::size_t from = 0;
  while (const std::optional<std::size_t> marker = find_marker(chunk, from)) {
    const std::size_t q = *marker;
    // The marker ends the chunk, so there is no object id to read and no later marker to find.
    if (q + 2 >= n) return;
    // A failed candidate restarts the search just after the marker.
    const bool can_restart = q + 3 < n;
    std::optional<LootMatch> match;
    std::uint32_t object = 0;
    ByteCursor c(chunk, q + 2);
    const std::optional<std::uint32_t> object_id = c.varint();
    if (object_id && is_entity_id(*object_id)) {
      object = *object_id;
      const std::size_t a = c.position();
      // The flag byte four on must be set, with room for a looter after it.
      const bool flagged = c.peek(4).value_or(0) != 0;
      // This bound guarantees that the first offset tried, a + 5, has its three bytes inside the
      // chunk.
      if (flagged && a + 5 < n - 2) match = find_looter(chunk, a, object);
    }
    if (!match) {
      if (!can_restart) return;
      from = q + 2;
      continue;
    }
    apply_loot(store, object, *match);
    // The 3 covers the server id and the length byte: a match at 40 with a 6-byte name resumes at
    // 49, so the name's own bytes are not searched for markers.
    const std::size_t name_end = match->server_at + 3 + match->name.size();
    // Another marker needs two bytes, so a single remaining byte ends the scan.
    if (name_end + 1 >= n) return;
    from = name_end;
  }
}

}  // namespace

void scan_loot_records(store::DataStorage& store, std::span<const std::uint8_t> chunk) {
  loot_records_in(store, chunk);
}

// Returns false whether or not loot was found; the effects show only in the store.
bool loot_scan(FrameContext& context, std::span<const std::uint8_t> chunk, std::size_t) {
  loot_records_in(context.store(), chunk);
  return false;
}

}  // namespace korvane::decode
