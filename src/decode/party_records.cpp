/*
 * Searches a chunk for party rosters and passes the rows of each to the store. At each candidate
 * marker, read_header finds the first member, then read_members alternates read_member, which
 * decodes one row, with find_next_member, which searches for the following slot across a gap of
 * varying size. A roster that breaks off between rows is still stored, marked incomplete, but one
 * whose last row is cut by the chunk's end is dropped whole.
 */
#include "decode/party_records.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/unicode_text.h"
#include "decode/frame_context.h"
#include "decode/name_readers.h"
#include "decode/stream_processor.h"
#include "logging/logger.h"
#include "store/class_table.h"
#include "store/data_storage.h"
#include "store/party_row.h"
#include "wire/byte_cursor.h"
#include "wire/byte_search.h"

namespace korvane::decode {

using wire::ByteCursor;

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::size_t kMinChunk = 32;
constexpr std::uint32_t kMaxMembers = 12;
constexpr std::uint64_t kMaxCombatPower = 100'000'000;
constexpr std::uint16_t kMaxMemberServerId = 9999;

// The name behind a length byte of 1..40 at `position`, when it is valid UTF-8 inside the
// chunk.
std::optional<std::string_view> name_field_at(Bytes chunk, std::size_t position) {
  ByteCursor c(chunk, position);
  const std::optional<std::uint8_t> length = c.u8();
  if (!length || *length < 1 || *length > kMaxPartyNameLength) return std::nullopt;
  const std::optional<std::string_view> name = c.text(*length);
  if (!name || !base::is_valid_utf8(*name)) return std::nullopt;
  return name;
}

// count is the number of rows announced just before the first member, not the member count read
// earlier, which is only range-checked.
struct RosterHeader {
  std::uint32_t dungeon_id = 0;
  std::uint32_t count = 0;
  std::size_t first_member = 0;
};

// The text's length shifts everything after it. With 5 bytes of text, the member count is at j +
// 12, the dungeon at j + 13, the row count at j + 30 and, if that takes one byte, the first member
// at j + 31.
std::optional<RosterHeader> read_header(Bytes chunk, std::size_t j) {
  if (!ByteCursor(chunk, j).next_is(0x02, 0x97)) return std::nullopt;
  const std::optional<std::string_view> text = name_field_at(chunk, j + 6);
  if (!text) return std::nullopt;
  // After the text: the member count, the dungeon, 13 unread bytes and the count of rows.
  ByteCursor c(chunk, j + 7 + text->size());
  const std::optional<std::uint8_t> members = c.u8();
  const std::optional<std::uint32_t> dungeon_id = c.le32();
  if (!c.ok() || *members < 1 || *members > kMaxMembers) return std::nullopt;
  c.skip(13);
  const std::optional<std::uint32_t> count = c.varint();
  if (!count || *count < 1 || *count > kMaxMembers) return std::nullopt;
  return RosterHeader{*dungeon_id, *count, c.position()};
}

// Failed keeps the rows read so far, while TailCut makes read_members discard them too.
enum class MemberEnd { Accepted, Failed, TailCut };

struct Member {
  MemberEnd end = MemberEnd::Failed;
  store::PartyRow row;
  std::size_t after = 0;  // P + 13
};

// Offsets from g: slot at 1, id at 2 to 9, name length at 10, name from 11. The id is
// little-endian, so its top two bytes, the server id, lie at g + 8 and are read a second time from
// there.
Member read_member(Bytes chunk, std::size_t g) {
  const std::size_t n = chunk.size();
  Member member;
  if (g + 20 > n) return member;
  const std::optional<std::string_view> name = name_field_at(chunk, g + 10);
  if (!name) return member;
  // One unread byte, the slot and the character's id, whose top two bytes are its server.
  ByteCursor head(chunk, g + 1);
  const std::optional<std::uint8_t> slot = head.u8();
  const std::optional<std::uint64_t> dbid = head.le64();
  head.move_to(g + 8);
  const std::optional<std::uint16_t> server_id = head.le16();
  if (!head.ok()) return member;
  const std::size_t job_at = g + 11 + name->size();
  // Job code, level and gear score after the name.
  ByteCursor job(chunk, job_at);
  const std::optional<std::uint32_t> job_code = job.le32();
  const std::optional<std::uint32_t> level = job.le32();
  const std::optional<std::uint32_t> gear_score = job.le32();
  if (!job.ok()) return member;
  if (*level < 1 || *level > 200 || *gear_score > 1'000'000) return member;
  // Guarantees that the search below has at least one position and that n - 2 is not before its
  // start.
  if (job.remaining() < 2) return member;
  // The server id comes again within ten bytes; the combat power follows it.
  const std::size_t last = std::min(job_at + 22, n - 2);
  std::optional<std::size_t> again;
  for (std::size_t p = job_at + 12; p <= last; ++p) {
    if (ByteCursor(chunk, p).le16() == *server_id) {
      again = p;
      break;
    }
  }
  if (!again) return member;
  ByteCursor tail(chunk, *again);
  // 13 bytes are the repeated server id (2), three unread bytes and the combat power (8). Fewer
  // means that the chunk ends inside this row.
  if (tail.remaining() < 13) {
    member.end = MemberEnd::TailCut;
    return member;
  }
  tail.skip(5);
  const std::optional<std::uint64_t> combat_power = tail.le64();
  if (!combat_power || *combat_power > kMaxCombatPower) return member;

  member.end = MemberEnd::Accepted;
  member.after = tail.position();
  member.row.name = std::string(*name);
  member.row.combat_power = *combat_power;
  member.row.dbid = *dbid;
  member.row.level = *level;
  member.row.gear_score = *gear_score;
  member.row.server_id = *server_id;
  member.row.slot = *slot;
  member.row.class_index = store::class_index_from_job_code(*job_code);
  return member;
}

// Tries up to 33 start positions from the end of the previous row. The slot, a plausible server id
// and a readable name must all agree, since a lone matching slot byte is common by chance.
std::optional<std::size_t> find_next_member(Bytes chunk, std::size_t from, std::uint8_t slot) {
  const std::size_t n = chunk.size();
  if (n < 12) return std::nullopt;
  // A name needs its length byte at g + 10 and at least one byte at g + 11, so n - 12 is the last
  // start that can fit.
  const std::size_t last = std::min(from + 32, n - 12);
  for (std::size_t g = from; g <= last; ++g) {
    ByteCursor c(chunk, g + 1);
    if (c.peek() != slot) continue;
    c.move_to(g + 8);
    const std::optional<std::uint16_t> server_id = c.le16();
    if (!server_id || *server_id < 1 || *server_id > kMaxMemberServerId) continue;
    if (name_field_at(chunk, g + 10)) return g;
  }
  return std::nullopt;
}

struct Roster {
  std::vector<store::PartyRow> rows;
  bool complete = false;
};

Roster read_members(Bytes chunk, const RosterHeader& header) {
  Roster roster;
  std::size_t g = header.first_member;
  while (true) {
    Member member = read_member(chunk, g);
    // The empty result makes the scan treat this place as no roster, so the store is not touched.
    if (member.end == MemberEnd::TailCut) return {};
    if (member.end == MemberEnd::Failed) return roster;
    // Slots must follow one another: after slot 2 only slot 3 is accepted. The first row may have
    // any slot. Taken before the row is moved away.
    const auto next_slot = static_cast<std::uint8_t>(member.row.slot + 1);
    roster.rows.push_back(std::move(member.row));
    if (roster.rows.size() == header.count) {
      roster.complete = true;
      return roster;
    }
    const std::optional<std::size_t> next = find_next_member(chunk, member.after, next_slot);
    if (!next) return roster;
    g = *next;
  }
}

// The scan itself, made inline both in scan_party_roster and in the registry's row below, so the
// row costs no second call.
[[gnu::always_inline]] inline void party_roster_in(store::DataStorage& store,
                                                   std::span<const std::uint8_t> chunk) {
  static auto& log = logging::logger_for(kStreamProcessorTarget);
  // Also keeps n - 23 below from wrapping.
  if (chunk.size() < kMinChunk) return;
  std::size_t j = 0;
  const std::size_t n = chunk.size();
  while (j + 24 < n) {
    // Every roster starts 02 97.
    if (ByteCursor(chunk, j + 1).peek() != std::uint8_t{0x97}) {
      // j + 1 has just been ruled out, so the search starts at j + 2. Stepping back one puts j
      // before the byte found: a 97 at 15 gives j = 14, where read_header checks for the 02.
      j = wire::find_byte(chunk, j + 2, n - 23, 0x97) - 1;
      continue;
    }
    const std::optional<RosterHeader> header = read_header(chunk, j);
    Roster roster;
    if (header) roster = read_members(chunk, *header);
    if (roster.rows.empty()) {
      ++j;
      continue;
    }
    // Logged before the rows are moved into the store, as their count is needed here.
    log.debug("Party roster: {} members (complete={}, dungeon={})", roster.rows.size(),
              roster.complete, header->dungeon_id);
    store.set_dungeon_id(static_cast<std::int32_t>(header->dungeon_id));
    store.update_party(std::move(roster.rows), roster.complete);
    // Steps over the marker only, so the roster's own bytes are scanned again and a later roster
    // in the same chunk is stored after this one.
    j += 2;
  }
}

}  // namespace

void scan_party_roster(store::DataStorage& store, std::span<const std::uint8_t> chunk) {
  party_roster_in(store, chunk);
}

// Returns false whether or not a roster was found, and ignores the body position because the scan
// covers the whole chunk.
bool party_roster_scan(FrameContext& context, std::span<const std::uint8_t> chunk, std::size_t) {
  party_roster_in(context.store(), chunk);
  return false;
}

}  // namespace korvane::decode
