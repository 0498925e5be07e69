#pragma once
// Builders for game-stream fixtures, so a test reads as the frames it means:
//
//   Bytes stream = concat({frame(0x0438, hex("01 02")), zeros(3),
//                          stream_bundle(concat({frame(0x0102, {}), frame(0x0103, {7})}))});
//
// Codes are written as they appear on the wire: 0x0438 is the bytes 04 38.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::testing {

using Bytes = std::vector<std::uint8_t>;

// "04 38 ff" or "0438FF" (white space ignored, either case); anything else aborts.
Bytes hex(std::string_view text);
Bytes concat(std::initializer_list<std::span<const std::uint8_t>> parts);
Bytes zeros(std::size_t count);
// The first `length` bytes (all of them when there are fewer).
Bytes truncated(std::span<const std::uint8_t> bytes, std::size_t length);
// Deterministic pseudo-random bytes.
Bytes random_bytes(std::size_t count, std::uint32_t seed);
Bytes le16(std::uint16_t value);
Bytes le32(std::uint32_t value);
Bytes le64(std::uint64_t value);
// One length byte, then the text.
Bytes name_field(std::string_view text);

// Shortest LEB128 form of value.
Bytes varint(std::uint32_t value);
// value in exactly length bytes (1..5), padded with continuation bytes: varint_padded(4, 3) is
// 84 80 00. For length 5, extra_fifth_bits go into the fifth byte's bits 4..6 (dropped from
// the 32-bit value, but present on the wire).
Bytes varint_padded(std::uint32_t value, std::size_t length, std::uint8_t extra_fifth_bits = 0);

// A frame whose bytes after the length varint are after_varint; the length is computed.
Bytes frame_of(std::span<const std::uint8_t> after_varint);
// A plain frame: length varint, the two code bytes, body.
Bytes frame(std::uint16_t code, std::span<const std::uint8_t> body);
Bytes frame(std::uint16_t code, std::initializer_list<std::uint8_t> body);

// One LZ4 block (LZ4_compress_default) of raw.
Bytes lz4_block(std::span<const std::uint8_t> raw);
// A bundle's content: FF FF, the 32-bit size, the LZ4 block of inner. declared_size replaces
// the true size when given.
Bytes bundle_content_of(std::span<const std::uint8_t> inner);
Bytes bundle_content_of(std::span<const std::uint8_t> inner, std::uint32_t declared_size);
// A bundle frame on the raw stream (frame length c - 2) holding the frames in inner.
Bytes stream_bundle(std::span<const std::uint8_t> inner);
// A bundle frame inside decoded bundle contents (frame length c - 3).
Bytes inner_bundle(std::span<const std::uint8_t> inner);
// The same two around a given content (FF FF ...), e.g. a damaged one.
Bytes stream_bundle_frame(std::span<const std::uint8_t> content);
Bytes inner_bundle_frame(std::span<const std::uint8_t> content);
// inner wrapped in `levels` bundles, the outermost a stream bundle: levels = 1 is
// stream_bundle(inner), levels = 2 is stream_bundle(inner_bundle(inner)), and so on.
Bytes nested_bundle(std::span<const std::uint8_t> inner, std::size_t levels);
// A decompression bomb of `levels` nested bundles (levels >= 1), the outermost a stream
// bundle: each holds as many copies of the next as fit in the largest declared size, the
// innermost about 1 MB of plain 1 000-byte frames. Three levels take about 4 KB and would
// open into hundreds of gigabytes.
Bytes bundle_bomb(std::size_t levels);

// --- Game records ---------------------------------------------------------------------
// Each builder gives the record's bytes as they lie in a frame or chunk; defaults make a
// well-formed record, and a test changes the one field it is about.

// One damage record: what follows 04 38 (or a 01 00 separator).
struct DamageRecord {
  std::uint32_t target = 0;
  // Low nibble 4..7 picks the gap after the kind: 8, 12, 10 or 14 bytes.
  std::uint32_t type = 0x04;
  std::uint32_t unknown = 0;
  std::uint32_t actor = 0;
  std::uint32_t skill = 0;
  std::uint32_t kind = 1;
  // Types 5..7: the gap's first byte (hit flags) and third byte (direction).
  std::uint8_t flags = 0;
  std::uint8_t direction = 0;
  // The varints after the gap: the value pair X, Y (and S when X is 0).
  std::vector<std::uint32_t> values;
  // Types with bits 0x10 and 0x20: the varint before the hit count.
  std::optional<std::uint32_t> type_extra;
  std::optional<std::uint32_t> hits;
  std::vector<std::uint32_t> parts;
  // 03 00 and this varint.
  std::optional<std::uint32_t> extra;
  // Raw bytes at the end.
  Bytes tail;
};
Bytes damage_record(const DamageRecord& record);
// A 04 38 frame of the records, each after the first behind 01 00.
Bytes damage_frame(const std::vector<DamageRecord>& records);

// One member of a party roster record.
struct PartyMember {
  std::uint8_t lead = 0;
  std::uint8_t slot = 1;
  std::uint16_t server_id = 1001;
  // The database id's low six bytes; its high two are the server id.
  std::uint64_t dbid_low = 0;
  std::string name = "Member";
  std::uint32_t job_code = 5;
  std::uint32_t level = 50;
  std::uint32_t gear_score = 1000;
  // Bytes between the gear score and the repeated server id.
  std::size_t server_gap = 0;
  std::uint64_t combat_power = 0;
  // Zero bytes after the member.
  std::size_t filler = 0;
};
Bytes party_member(const PartyMember& member);
// The party roster record from 02 97 on.
struct PartyRoster {
  std::string text = "party";
  std::uint8_t count_byte = 1;
  std::uint32_t dungeon_id = 0;
  // The announced member count; the members' number when absent.
  std::optional<std::uint32_t> count;
  std::vector<PartyMember> members;
};
Bytes party_roster(const PartyRoster& roster);

// An own-character (33 36) or player (44 36, 45 36) record from the code on; `tail`
// follows the name.
struct PlayerRecord {
  std::uint8_t code = 0x33;
  std::uint32_t entity = 0;
  std::uint8_t flags = 0x01;
  std::string name;
  Bytes tail;
};
Bytes player_record(const PlayerRecord& record);
// What follows the own character's name: server id, job code, one byte, level.
Bytes own_character_tail(std::uint16_t server_id, std::uint32_t job_code, std::uint32_t level);

// A character-list entry: 32-bit entity id, name length, name.
Bytes character_list_entry(std::uint32_t entity, std::string_view name);

// A loot record from the 04 8D marker on.
struct LootRecord {
  std::uint32_t object = 0;
  std::uint8_t flag = 1;
  // Bytes between the flag byte and the looter id.
  Bytes filler;
  std::uint32_t looter = 0;
  std::uint16_t server_id = 1001;
  std::string name;
};
Bytes loot_record(const LootRecord& record);

}  // namespace korvane::testing
