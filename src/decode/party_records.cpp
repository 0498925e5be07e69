#include "decode/party_records.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/unicode_text.h"
#include "decode/byte_readers.h"
#include "decode/detail/byte_search.h"
#include "decode/detail/chunk_scan_readers.h"
#include "decode/stream_processor.h"
#include "logging/logger.h"
#include "store/class_table.h"
#include "store/data_storage.h"
#include "store/party_row.h"

namespace korvane::decode {
namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::size_t kMinChunk = 32;
constexpr std::uint32_t kMaxMembers = 12;
constexpr std::size_t kMaxNameLength = 40;

std::string_view text_at(Bytes chunk, std::size_t position, std::size_t length) {
  return {reinterpret_cast<const char*>(chunk.data() + position), length};
}

// A length byte of 1..40 at `position` followed by valid UTF-8 inside the chunk.
bool name_field_at(Bytes chunk, std::size_t position) {
  if (position >= chunk.size()) return false;
  const std::size_t length = chunk[position];
  if (length < 1 || length > kMaxNameLength || chunk.size() - position - 1 < length) return false;
  return base::is_valid_utf8(text_at(chunk, position + 1, length));
}

struct RosterHeader {
  std::uint32_t dungeon_id = 0;
  std::uint32_t count = 0;
  std::size_t first_member = 0;
};

std::optional<RosterHeader> read_header(Bytes chunk, std::size_t j) {
  const std::size_t n = chunk.size();
  if (chunk[j] != 0x02 || chunk[j + 1] != 0x97) return std::nullopt;
  if (!name_field_at(chunk, j + 6)) return std::nullopt;
  const std::size_t e = j + 7 + chunk[j + 6];
  if (e >= n || chunk[e] < 1 || chunk[e] > kMaxMembers || e + 5 > n) return std::nullopt;
  if (e + 18 >= n) return std::nullopt;
  const std::optional<Varint> count = read_varint(chunk, e + 18);
  if (!count || count->value < 1 || count->value > kMaxMembers) return std::nullopt;
  return RosterHeader{read_le32(chunk, e + 1), count->value, e + 18 + count->length};
}

enum class MemberEnd { Accepted, Failed, TailCut };

struct Member {
  MemberEnd end = MemberEnd::Failed;
  store::PartyRow row;
  std::size_t after = 0;  // P + 13
};

Member read_member(Bytes chunk, std::size_t g) {
  const std::size_t n = chunk.size();
  Member member;
  if (g + 20 > n || !name_field_at(chunk, g + 10)) return member;
  const std::size_t name_length = chunk[g + 10];
  const std::size_t job_at = g + 11 + name_length;
  if (job_at + 12 > n) return member;
  const std::uint32_t level = read_le32(chunk, job_at + 4);
  const std::uint32_t gear_score = read_le32(chunk, job_at + 8);
  if (level < 1 || level > 200 || gear_score > 1'000'000) return member;
  if (job_at + 12 > n - 2) return member;
  const std::uint16_t server_id = read_le16(chunk, g + 8);
  const std::size_t last = std::min(job_at + 22, n - 2);
  std::optional<std::size_t> again;
  for (std::size_t p = job_at + 12; p <= last; ++p) {
    if (read_le16(chunk, p) == server_id) {
      again = p;
      break;
    }
  }
  if (!again) return member;
  if (*again + 13 > n) {
    member.end = MemberEnd::TailCut;
    return member;
  }
  const std::uint64_t combat_power = read_le64(chunk, *again + 5);
  if (combat_power > 100'000'000) return member;

  member.end = MemberEnd::Accepted;
  member.after = *again + 13;
  member.row.name = std::string(text_at(chunk, g + 11, name_length));
  member.row.combat_power = combat_power;
  member.row.dbid = read_le64(chunk, g + 2);
  member.row.level = level;
  member.row.gear_score = gear_score;
  member.row.server_id = server_id;
  member.row.slot = chunk[g + 1];
  member.row.class_index = store::class_index_from_job_code(read_le32(chunk, job_at));
  return member;
}

std::optional<std::size_t> find_next_member(Bytes chunk, std::size_t from, std::uint8_t slot) {
  const std::size_t n = chunk.size();
  if (n < 12) return std::nullopt;
  const std::size_t last = std::min(from + 32, n - 12);
  for (std::size_t g = from; g <= last; ++g) {
    if (chunk[g + 1] != slot) continue;
    const std::uint16_t server_id = read_le16(chunk, g + 8);
    if (server_id < 1 || server_id > 9999) continue;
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
    if (member.end == MemberEnd::TailCut) return {};
    if (member.end == MemberEnd::Failed) return roster;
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

}  // namespace

void scan_party_roster(store::DataStorage& store, std::span<const std::uint8_t> chunk) {
  static auto& log = logging::logger_for(kStreamProcessorTarget);
  if (chunk.size() < kMinChunk) return;
  std::size_t j = 0;
  const std::size_t n = chunk.size();
  while (j + 24 < n) {
    // Every roster starts 02 97.
    if (chunk[j + 1] != 0x97) {
      j = detail::find_byte(chunk, j + 2, n - 23, 0x97) - 1;
      continue;
    }
    const std::optional<RosterHeader> header = read_header(chunk, j);
    Roster roster;
    if (header) roster = read_members(chunk, *header);
    if (roster.rows.empty()) {
      ++j;
      continue;
    }
    log.debug("Party roster: {} members (complete={}, dungeon={})", roster.rows.size(),
              roster.complete, header->dungeon_id);
    store.set_dungeon_id(static_cast<std::int32_t>(header->dungeon_id));
    store.update_party(std::move(roster.rows), roster.complete);
    j += 2;
  }
}

}  // namespace korvane::decode
