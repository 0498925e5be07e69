/*
 * Builds fixture byte strings from the inside out: field encoders turn integers and names into
 * bytes, concat joins them into records, and framed puts a length varint in front of the finished
 * contents. Bundles compress such frames with LZ4 and are framed again, which is how they nest.
 * The builders share no state and return new vectors, so calls need no particular order. Input
 * that cannot be encoded, such as bad hex or an overlong name, ends the process through
 * fixture_error instead of yielding a partial fixture.
 */
#include "support/frames.h"

#include <lz4.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "logging/packet_log_reader.h"

namespace korvane::testing {
namespace {

// A broken fixture is a bug in the test itself; stop at once with the reason. (No gtest here,
// so benchmarks and fuzz targets can build fixtures too.)
[[noreturn]] void fixture_error(const std::string& what) {
  std::fprintf(stderr, "frames fixture: %s\n", what.c_str());
  std::abort();
}

// bytes must not view out itself: insert needs a source range outside the vector it grows.
void append(Bytes& out, std::span<const std::uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// A frame of after_varint.size() bytes after a length varint; the varint's own length
// depends on the value, so the shortest self-consistent one is taken.
Bytes framed(std::span<const std::uint8_t> after_varint, std::uint32_t extra) {
  // The varint counts its own bytes plus extra, so header lengths are tried until varint(c) has
  // the assumed length. With 124 bytes and extra 3, a one-byte header gives c = 128, which needs
  // two bytes; a two-byte header gives c = 129, encoded 81 01, and the frame is 126 bytes long, c
  // - 3.
  for (std::size_t header = 1; header <= 5; ++header) {
    const std::uint32_t c = static_cast<std::uint32_t>(header + after_varint.size()) + extra;
    Bytes head = varint(c);
    if (head.size() == header) return concat({head, after_varint});
  }
  fixture_error("frame too long to encode");
}

}  // namespace

Bytes hex(std::string_view text) {
  std::optional<Bytes> bytes = logging::decode_hex_payload(text);
  if (!bytes) fixture_error("bad hex \"" + std::string(text) + "\"");
  return *std::move(bytes);
}

// The parts are only views. Temporaries written in the call live until the full expression ends,
// so they must be copied here and a part must not be kept for later.
Bytes concat(std::initializer_list<std::span<const std::uint8_t>> parts) {
  Bytes out;
  for (auto part : parts) append(out, part);
  return out;
}

Bytes zeros(std::size_t count) {
  return Bytes(count, 0);
}

Bytes truncated(std::span<const std::uint8_t> bytes, std::size_t length) {
  // Clamping keeps the end iterator inside the input when length is larger than it.
  const auto end = bytes.begin() + static_cast<std::ptrdiff_t>(std::min(length, bytes.size()));
  return Bytes(bytes.begin(), end);
}

Bytes random_bytes(std::size_t count, std::uint32_t seed) {
  Bytes out(count);
  // A xorshift state of zero would stay zero for good; the + 1 starts seed 0 at state 1.
  std::uint32_t state = seed * 2654435761u + 1;
  for (auto& byte : out) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return out;
}

Bytes le16(std::uint16_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
}

Bytes le32(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

Bytes varint(std::uint32_t value) {
  Bytes out;
  while (value >= 0x80) {
    // The cast keeps the low eight bits, and the OR sets the continuation bit: 300 becomes AC 02.
    out.push_back(static_cast<std::uint8_t>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(value));
  return out;
}

Bytes varint_padded(std::uint32_t value, std::size_t length, std::uint8_t extra_fifth_bits) {
  Bytes out;
  for (std::size_t i = 0; i < length; ++i) {
    std::uint8_t byte = static_cast<std::uint8_t>((value >> (7 * i)) & 0x7F);
    // Only four value bits remain for the fifth byte. The 0x70 mask keeps bit 7 of
    // extra_fifth_bits out, so the varint still ends here.
    if (i == 4) byte = static_cast<std::uint8_t>((value >> 28) | (extra_fifth_bits & 0x70));
    if (i + 1 < length) byte |= 0x80;
    out.push_back(byte);
  }
  return out;
}

Bytes frame_of(std::span<const std::uint8_t> after_varint) {
  return framed(after_varint, 3);
}

Bytes frame(std::uint16_t code, std::span<const std::uint8_t> body) {
  // The code goes high byte first, unlike the little-endian integer fields, so le16 would swap it.
  const Bytes code_bytes = {static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code)};
  return frame_of(concat({code_bytes, body}));
}

Bytes frame(std::uint16_t code, std::initializer_list<std::uint8_t> body) {
  return frame(code, std::span<const std::uint8_t>(body.begin(), body.size()));
}

Bytes lz4_block(std::span<const std::uint8_t> raw) {
  // The buffer has LZ4's worst-case size, so incompressible input fits too; it is cut to the
  // written length below.
  Bytes out(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(raw.size()))));
  const int written = LZ4_compress_default(
      reinterpret_cast<const char*>(raw.data()), reinterpret_cast<char*>(out.data()),
      static_cast<int>(raw.size()), static_cast<int>(out.size()));
  if (written <= 0) fixture_error("LZ4 compression failed");
  out.resize(static_cast<std::size_t>(written));
  return out;
}

Bytes bundle_content_of(std::span<const std::uint8_t> inner, std::uint32_t declared_size) {
  // declared_size is written unchecked, so a test can announce a size that differs from what the
  // block decodes to.
  return concat({hex("FF FF"), le32(declared_size), lz4_block(inner)});
}

Bytes bundle_content_of(std::span<const std::uint8_t> inner) {
  return bundle_content_of(inner, static_cast<std::uint32_t>(inner.size()));
}

// On the raw stream the frame is c - 2 bytes long, so c is one less than for a plain frame.
Bytes stream_bundle_frame(std::span<const std::uint8_t> content) {
  return framed(content, 2);
}

Bytes inner_bundle_frame(std::span<const std::uint8_t> content) {
  // Ten content bytes give c = 14 here but 13 in stream_bundle_frame; both frames are 11 bytes
  // long.
  return frame_of(content);
}

Bytes stream_bundle(std::span<const std::uint8_t> inner) {
  return stream_bundle_frame(bundle_content_of(inner));
}

Bytes inner_bundle(std::span<const std::uint8_t> inner) {
  return inner_bundle_frame(bundle_content_of(inner));
}

Bytes nested_bundle(std::span<const std::uint8_t> inner, std::size_t levels) {
  Bytes bytes(inner.begin(), inner.end());
  // Runs levels - 1 times because the return adds the outermost bundle; with levels = 0 the input
  // comes back unwrapped.
  for (std::size_t level = 1; level < levels; ++level) bytes = inner_bundle(bytes);
  return levels == 0 ? bytes : stream_bundle(bytes);
}

Bytes bundle_bomb(std::size_t levels) {
  constexpr std::size_t kLargestBundle = 1'000'000;
  const auto repeated = [](const Bytes& unit) {
    Bytes out;
    // The division rounds down, so only whole copies are added and the result stays within
    // kLargestBundle.
    for (std::size_t i = 0; i < kLargestBundle / unit.size(); ++i) {
      out.insert(out.end(), unit.begin(), unit.end());
    }
    return out;
  };
  // Each frame is 1,001 bytes (two of varint, two of code, 997 of body), so 999 copies make
  // 999,999 bytes.
  Bytes inner = repeated(frame(0x0102, zeros(997)));
  for (std::size_t level = 1; level < levels; ++level) inner = repeated(inner_bundle(inner));
  return stream_bundle(inner);
}

Bytes damage_record(const DamageRecord& record) {
  Bytes out = concat({varint(record.target), varint(record.type), varint(record.unknown),
                      varint(record.actor), le32(record.skill), Bytes{0x00}, varint(record.kind)});
  const std::uint32_t nibble = record.type & 0x0F;
  // Only the low nibble counts: type 0x35 gets 12 bytes, like type 0x05.
  Bytes gap(nibble == 5 ? 12 : nibble == 6 ? 10 : nibble == 7 ? 14 : 8, 0);
  // For nibble 4 the gap stays all zero, and the record's flags and direction are ignored.
  if (nibble != 4) {
    gap[0] = record.flags;
    gap[2] = record.direction;
  }
  append(out, gap);
  for (std::uint32_t value : record.values) append(out, varint(value));
  // The optional fields are written when set, whatever the type's bits say, and hits is not
  // derived from parts; a test must keep them consistent itself.
  if (record.type_extra) append(out, varint(*record.type_extra));
  if (record.hits) append(out, varint(*record.hits));
  for (std::uint32_t part : record.parts) append(out, varint(part));
  if (record.extra) append(out, concat({Bytes{0x03, 0x00}, varint(*record.extra)}));
  append(out, record.tail);
  return out;
}

Bytes damage_frame(const std::vector<DamageRecord>& records) {
  Bytes body;
  for (std::size_t i = 0; i < records.size(); ++i) {
    // The separator goes between records only, so one record has none and an empty list gives a
    // frame with an empty body.
    if (i > 0) append(body, Bytes{0x01, 0x00});
    append(body, damage_record(records[i]));
  }
  return frame(0x0438, body);
}

Bytes le64(std::uint64_t value) {
  Bytes out;
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  return out;
}

Bytes name_field(std::string_view text) {
  // The limit is in bytes, not characters; a longer text would wrap in the single length byte.
  if (text.size() > 255) fixture_error("name too long for its length byte");
  Bytes out(text.size() + 1);
  out[0] = static_cast<std::uint8_t>(text.size());
  std::copy(text.begin(), text.end(), out.begin() + 1);
  return out;
}

Bytes party_member(const PartyMember& member) {
  // The server id is widened before the shift, and the mask keeps high bits of dbid_low from
  // altering it. For server 1001 (0x03E9), le64 ends in E9 03.
  const std::uint64_t dbid =
      (static_cast<std::uint64_t>(member.server_id) << 48) | (member.dbid_low & 0xFFFFFFFFFFFFull);
  return concat({Bytes{member.lead, member.slot}, le64(dbid), name_field(member.name),
                 le32(member.job_code), le32(member.level), le32(member.gear_score),
                 zeros(member.server_gap), le16(member.server_id), zeros(3),
                 le64(member.combat_power), zeros(member.filler)});
}

Bytes party_roster(const PartyRoster& roster) {
  // A set count replaces only the announced number; the loop below still writes all of the
  // members.
  Bytes out =
      concat({Bytes{0x02, 0x97}, zeros(4), name_field(roster.text), Bytes{roster.count_byte},
              le32(roster.dungeon_id), zeros(13),
              varint(roster.count.value_or(static_cast<std::uint32_t>(roster.members.size())))});
  for (const PartyMember& member : roster.members) append(out, party_member(member));
  return out;
}

Bytes player_record(const PlayerRecord& record) {
  return concat({Bytes{record.code, 0x36}, varint(record.entity), zeros(4), Bytes{record.flags},
                 name_field(record.name), record.tail});
}

Bytes own_character_tail(std::uint16_t server_id, std::uint32_t job_code, std::uint32_t level) {
  return concat({le16(server_id), le32(job_code), Bytes{0x00}, le32(level)});
}

Bytes character_list_entry(std::uint32_t entity, std::string_view name) {
  // The entity is a fixed four-byte integer here, whereas player_record writes it as a varint.
  return concat({le32(entity), name_field(name)});
}

Bytes loot_record(const LootRecord& record) {
  return concat({Bytes{0x04, 0x8D}, varint(record.object), zeros(4), Bytes{record.flag},
                 record.filler, varint(record.looter), le16(record.server_id),
                 name_field(record.name)});
}

}  // namespace korvane::testing
