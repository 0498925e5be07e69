/*
 * Builds the byte streams the decoder is run on. Small helpers turn one record into a frame, and
 * the public functions join such frames, plain or packed into bundles, until a size is reached.
 * The loops append whole packets and test the size only before each one, so a result can run past
 * its limit by part of a packet; only the hex pattern is cut to an exact length. No random source
 * is used here: ids, amounts and HP all follow from loop counters, which keeps runs comparable.
 */
#include "stream_sessions.h"

#include <algorithm>
#include <string>

#include "decode/framing.h"

namespace korvane::bench {
namespace {

using testing::Bytes;
using testing::concat;
using testing::DamageRecord;
using testing::frame;
using testing::hex;
using testing::varint;

// Skill and kind follow from the arguments, so callers vary them through actor and amount. Actor
// 1285 leaves 1 when divided by 3 and so uses skill 11'030'000.
Bytes damage(std::uint32_t actor, std::uint32_t target, std::uint32_t amount) {
  DamageRecord r;
  r.actor = actor;
  r.target = target;
  r.skill = 11'020'000 + (actor % 3) * 10'000;
  r.type = 0x05;
  // An amount divisible by 4 gets kind 3. In a burst of the session that is hits 0, 4 and 8 (800,
  // 948 and 1096), three of twelve.
  r.kind = (amount % 4) == 0 ? 3 : 1;
  r.flags = 0x02;
  r.values = {1, amount};
  return testing::damage_record(r);
}

// The skill goes out multiplied by 100 in a fixed 32-bit field, so it must stay at or below
// 42'949'672 or the product wraps. 17'010'000 becomes 1'701'000'000, which fits.
Bytes over_time(std::uint32_t target, std::uint8_t kind, std::uint32_t actor, std::uint32_t skill,
                std::uint32_t amount) {
  return frame(0x0538, concat({varint(target), Bytes{kind}, varint(actor), varint(7),
                               testing::le32(skill * 100), varint(amount)}));
}

Bytes hp_update(std::uint32_t entity, std::uint32_t hp) {
  return frame(0x0102, concat({hex("8D"), varint(entity), hex("02 01 00"), testing::le32(hp),
                               testing::zeros(4)}));
}

Bytes player_spawn(std::uint32_t entity, std::string_view name) {
  testing::PlayerRecord record;
  record.code = 0x44;
  record.entity = entity;
  record.name = std::string(name);
  return testing::frame_of(testing::player_record(record));
}

Bytes npc_spawn(std::uint32_t entity) {
  return testing::frame_of(concat({hex("40 36"), varint(entity), hex("00 10 20 30 00 00"),
                                   hex("D1 0B 20 00 00 02 01"), varint(90'000), varint(90'000)}));
}

}  // namespace

Bytes realistic_session() {
  static const char* const names[] = {"Alice", "Bobby", "Carla", "Dmitri", "Elena", "Farid"};
  Bytes stream;
  std::uint32_t tick = 0;
  // The spawns come first so that the names precede the damage that refers to them. The six ids,
  // 1285 to 1290, are the ones the modulo 6 below produces; a change to the number of names has to
  // be made there too.
  for (std::uint32_t i = 0; i < 6; ++i) {
    const Bytes spawn = player_spawn(1285 + i, names[i]);
    stream.insert(stream.end(), spawn.begin(), spawn.end());
  }
  while (stream.size() < kSessionBytes) {
    ++tick;
    // Targets cycle through 70'001 to 70'008; the first tick hits 70'002.
    const std::uint32_t target = 70'001 + tick % 8;
    Bytes burst;
    for (std::uint32_t hit = 0; hit < 12; ++hit) {
      // Twelve hits over six players give each player two per burst, and the tick shifts who
      // begins. Amounts run from 800 to 1207.
      const Bytes f = frame(0x0438, damage(1285 + (tick + hit) % 6, target, 800 + hit * 37));
      burst.insert(burst.end(), f.begin(), f.end());
    }
    // The remainder is at most 899'999, so the HP sent here stays between 1 and 900'000 and never
    // reaches zero.
    const Bytes hp = hp_update(target, 900'000 - tick % 900'000);
    burst.insert(burst.end(), hp.begin(), hp.end());
    // The pieces of one tick in stream order, the bundle first. The last is empty except on every
    // 50th tick, and an empty piece adds nothing; tick 50 spawns 70'003.
    const Bytes parts[] = {
        testing::stream_bundle(burst),
        frame(0x0438, damage(1285 + tick % 6, target, 1500 + tick % 700)),
        over_time(target, 2, 1285 + tick % 6, 11'030'000, 300),
        over_time(1285 + tick % 6, 9, 1290, 17'010'000, 450),
        hp_update(target, 899'000 - tick % 899'000),
        tick % 50 == 0 ? npc_spawn(target) : Bytes{},
    };
    for (const Bytes& part : parts) stream.insert(stream.end(), part.begin(), part.end());
  }
  return stream;
}

// The pattern must hold at least one byte when size is above zero, or the loop would never end.
Bytes repeated(std::string_view pattern_hex, std::size_t size) {
  const Bytes pattern = hex(pattern_hex);
  Bytes out;
  while (out.size() < size) out.insert(out.end(), pattern.begin(), pattern.end());
  // Cuts the last copy where needed: 4000 bytes of a 7-byte pattern are 571 whole copies and 3
  // bytes of the next.
  out.resize(size);
  return out;
}

// The two depths alternate, so the decoder keeps switching between bundles it opens completely and
// bundles that go one level too deep.
Bytes deep_nesting(std::size_t size) {
  const Bytes inner = concat({frame(0x0438, damage(1285, 70'001, 900)), hp_update(70'001, 5000)});
  const Bytes four = testing::nested_bundle(inner, 4);
  const Bytes five = testing::nested_bundle(inner, 5);
  Bytes out;
  while (out.size() < size) {
    out.insert(out.end(), four.begin(), four.end());
    out.insert(out.end(), five.begin(), five.end());
  }
  return out;
}

Bytes ff_ff_in_plain_frames() {
  const Bytes f = frame(0x1234, repeated("40 FF FF 40 42 0F 00", 4000));
  Bytes out;
  while (out.size() < kAdversarialBytes) out.insert(out.end(), f.begin(), f.end());
  return out;
}

Bytes bundle_bombs() {
  const Bytes bomb = testing::bundle_bomb(3);
  Bytes out;
  while (out.size() < kAdversarialBytes) out.insert(out.end(), bomb.begin(), bomb.end());
  return out;
}

Bytes densest_bundles(std::size_t payload_bytes) {
  // One record over and over compresses best: as many as a stream bundle of the payload holds.
  const Bytes f = frame(0x0438, damage(1285, 70'001, 800));
  const auto bundle_of = [&f](std::size_t count) {
    Bytes records;
    records.reserve(f.size() * count);
    for (std::size_t k = 0; k < count; ++k) records.insert(records.end(), f.begin(), f.end());
    return testing::stream_bundle(records);
  };
  // The starting count is an upper bound, from the largest bundle allowed and the best ratio LZ4
  // can reach. Starting high means the search below only has to shrink.
  std::size_t count =
      std::min<std::size_t>(decode::kMaxBundleSize, decode::kMaxLz4OutputPerByte * payload_bytes) /
      f.size();
  Bytes bundle = bundle_of(count);
  // The compressed size is known only after compressing, so each try builds the bundle again. The
  // loop ends at one record even if that does not fit.
  while (bundle.size() + 8 > payload_bytes && count > 1) {
    // Multiplying before dividing keeps small counts from dropping to zero: 1000 becomes 937, and
    // 2 becomes 1.
    count = count * 15 / 16;
    bundle = bundle_of(count);
  }
  Bytes payload = bundle;
  // This test also protects the unsigned subtraction below: at least 9 bytes are free here, so the
  // filler has 3 zeros or more.
  if (payload.size() + 8 < payload_bytes) {
    const Bytes filler = frame(0x1234, testing::zeros(payload_bytes - payload.size() - 6));
    payload.insert(payload.end(), filler.begin(), filler.end());
  }
  Bytes out;
  while (out.size() < kAdversarialBytes) out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

}  // namespace korvane::bench
