/*
 * Builds the named byte streams on which decoder results are compared. The first eight come from
 * the benchmark's builders, followed by 24 damaged slices of the realistic session and 60
 * mixtures, each kept both as built and with bits flipped. Mixer makes the random choices: mixture
 * calls record_frame for each piece, record_frame fills its fields from the small pools and
 * ranges, and flip damages finished bytes. Slices and mixtures each get a Mixer with its own seed,
 * so an entry does not depend on the ones before it.
 */
#include "diff_inputs.h"

#include <cstdint>
#include <random>
#include <string_view>

#include "stream_sessions.h"

namespace korvane::diff_inputs {
namespace {

using testing::Bytes;
using testing::concat;
using testing::frame;
using testing::frame_of;
using testing::hex;
using testing::varint;

// All choices come from one generator, so a draw that is added, removed or moved shifts every
// later choice made from the same seed. Extending one record kind therefore also changes the
// records that follow it in a mixture.
class Mixer {
 public:
  explicit Mixer(std::uint32_t seed) : random_(seed) {}

  // Both bounds are inclusive, hence the size - 1 in the table lookups. How generator output maps
  // to a range is left to the standard library, so a seed is only sure to repeat its inputs with
  // the same one.
  std::uint32_t pick(std::uint32_t low, std::uint32_t high) {
    return std::uniform_int_distribution<std::uint32_t>(low, high)(random_);
  }
  // The pool is small so that separate records often name the same entity and can bear on each
  // other. Several entries are neighbours, such as 99 and 100 or 9'999'999 and 10'000'000.
  std::uint32_t entity() {
    static constexpr std::uint32_t kEntities[] = {
        1, 2, 99, 100, 1285, 1286, 1290, 5000, 70'001, 70'002, 9'999'999, 10'000'000};
    return kEntities[pick(0, std::size(kEntities) - 1)];
  }
  std::uint32_t skill() {
    static constexpr std::uint32_t kSkills[] = {11'020'000, 11'020'010, 11'030'000, 17'010'000,
                                                3'000'123,  30'000'001, 99'745'942, 1'500'000,
                                                12'340'000, 11'021'230, 0,          300'000'000};
    return kSkills[pick(0, std::size(kSkills) - 1)];
  }
  // Mixes ordinary names with a single letter, digits only, an underscore, a leading dollar sign
  // and Hangul, so the name readers meet more than plain letters.
  std::string name() {
    static constexpr std::string_view kNames[] = {"Alice", "Bobby", "Carla",   "A",     "홍길동",
                                                  "Ab",    "Zed_9", "$tutor1", "Elena", "12"};
    return std::string(kNames[pick(0, std::size(kNames) - 1)]);
  }

  Bytes damage() {
    testing::DamageRecord r;
    r.target = entity();
    // One record in five is aimed at its own actor on purpose; the others can still match when
    // both draws hit the same pool entry.
    r.actor = pick(0, 4) == 0 ? r.target : entity();
    // The base is 0x04 to 0x07, and two independent additions may follow: 0x30 one time in four
    // and 0x2E one time in six. From 0x05 this gives 0x35, 0x33, or 0x63 when both apply.
    r.type = std::uint32_t{0x04} + pick(0, 3) + (pick(0, 3) == 0 ? 0x30 : 0) +
             (pick(0, 5) == 0 ? 0x32 - 0x04 : 0);
    r.unknown = pick(0, 300);
    r.skill = skill();
    r.kind = pick(0, 4);
    r.flags = static_cast<std::uint8_t>(pick(0, 255));
    r.direction = static_cast<std::uint8_t>(pick(0, 3));
    if (pick(0, 2) == 0) {
      r.values = {0, pick(1, 9'000), pick(0, 30)};
    } else {
      r.values = {pick(0, 2'000'000), pick(1, 120'000'000)};
    }
    // Tests the finished sum, not the draws behind it: 0x35 and 0x33 have both bits of 0x30 set
    // and get the extra field, while 0x63 has only 0x20 of them and does not.
    if ((r.type & 0x30) == 0x30) r.type_extra = pick(0, 500);
    if (pick(0, 2) == 0) {
      // The hit count and the number of parts are drawn separately, so a record may state 25 hits
      // and carry two parts. The loop's limit n is drawn once, before the first pass.
      r.hits = pick(0, 30);
      for (std::uint32_t i = 0, n = pick(0, 6); i < n; ++i) r.parts.push_back(pick(10, 600'000));
    }
    if (pick(0, 3) == 0) r.extra = pick(0, 10'000'000);
    return testing::damage_record(r);
  }

  // Seventeen equally likely draws: damage owns two of them, and 16 falls to the default. Calls to
  // frame pass the code apart from the body, while frame_of receives bytes that already start with
  // theirs.
  Bytes record_frame() {
    switch (pick(0, 16)) {
      case 0:
      case 1: {
        std::vector<testing::DamageRecord> none;
        Bytes body = damage();
        if (pick(0, 2) == 0) body = concat({body, hex("01 00"), damage()});
        return frame(0x0438, body);
      }
      // The damage record starts 0 to 12 bytes into the body, after its 04 38 marker, with up to 6
      // random bytes behind it.
      case 2:  // a record list inside a frame of another code
        return frame(0x0102, concat({testing::random_bytes(pick(0, 12), pick(1, 999)), hex("04 38"),
                                     damage(), testing::random_bytes(pick(0, 6), pick(1, 999))}));
      // Two digits are appended to the skill: 11'020'010 becomes 1'102'001'000 to 1'102'001'099.
      // The 32-bit product wraps for the largest pool entries, so 300'000'000 gives 4'230'196'224
      // before the last digits are added.
      case 3:  // over time
        return frame(
            0x0538,
            concat({varint(entity()), Bytes{static_cast<std::uint8_t>(pick(0, 12))},
                    varint(entity()), varint(pick(0, 9)),
                    testing::le32(skill() * 100 + pick(0, 99)), varint(pick(0, 100'000'000))}));
      case 4:  // ownership
        return frame(0x048D, concat({varint(entity()), testing::le32(pick(0, 99)), varint(entity()),
                                     varint(pick(0, 9)), testing::name_field(name())}));
      // One time in three the value is 50'000'001, just above the top of the range used otherwise,
      // so both sides of that boundary occur.
      case 5:  // maximum HP
        return frame(0x1B92, concat({varint(entity()), varint(pick(0, 9)),
                                     varint(pick(0, 2) == 0 ? 50'000'001 : pick(1, 50'000'000))}));
      case 6:
        return frame(0x0638, concat({varint(entity()), testing::zeros(pick(0, 3))}));
      case 7:  // death
        return frame(pick(0, 1) == 0 ? 0x4136 : 0x4236,
                     concat({varint(entity()), varint(pick(0, 9)), varint(pick(1, 4))}));
      case 8:
        return frame(0x2336, {0x00});
      case 9: {  // player spawn or own character
        testing::PlayerRecord record;
        static constexpr std::uint8_t kCodes[] = {0x33, 0x44, 0x45};
        record.code = kCodes[pick(0, 2)];
        record.entity = entity();
        record.name = name();
        // Only code 0x33 gets a tail; the other two codes leave the field as the record type
        // initialises it.
        if (record.code == 0x33)
          record.tail = testing::own_character_tail(static_cast<std::uint16_t>(pick(999, 3000)),
                                                    pick(0, 12), pick(0, 100));
        return frame_of(testing::player_record(record));
      }
      // Four independent coin flips give 16 layouts. When the optional eight-byte block is left
      // out, the closing entity directly follows the two numbers.
      case 10:  // summon or NPC spawn
        return frame_of(
            concat({pick(0, 1) == 0 ? hex("40 36") : hex("41 36"), varint(entity()),
                    Bytes{static_cast<std::uint8_t>(pick(0, 1) == 0 ? 0x5F : 0x10)}, hex("10 01"),
                    testing::name_field(name()), hex("00 00"),
                    pick(0, 1) == 0 ? hex("D1 0B 20 00 00 02 01") : hex("02 00 20 00 40 02 01"),
                    varint(pick(1, 90'000)), varint(pick(1, 90'000)),
                    pick(0, 1) == 0 ? hex("80 75 D5 2A BB 03 00 00") : Bytes{}, varint(entity())}));
      case 11: {  // HP update
        return frame(0x0102, concat({hex("8D"), varint(entity()), hex("02 01 00"),
                                     testing::le32(pick(0, 200'000'000)), testing::zeros(4)}));
      }
      case 12: {  // loot
        testing::LootRecord loot;
        loot.object = entity();
        // Drawn from a wide range instead of the entity pool, so it seldom matches an entity named
        // by another record.
        loot.looter = pick(100, 99'999);
        loot.server_id = static_cast<std::uint16_t>(pick(999, 3000));
        loot.name = name();
        return frame_of(concat({hex("01 02"), testing::loot_record(loot)}));
      }
      case 13: {  // party roster
        testing::PartyRoster roster;
        roster.dungeon_id = pick(0, 9999);
        // Slots count up from 1 without gaps, but names are drawn independently, so two members
        // may share one.
        for (std::uint32_t i = 0, n = pick(1, 3); i < n; ++i) {
          testing::PartyMember member;
          member.slot = static_cast<std::uint8_t>(i + 1);
          member.name = name();
          member.level = pick(0, 201);
          member.combat_power = pick(0, 2) == 0 ? 200'000'000 : pick(0, 99'999);
          roster.members.push_back(member);
        }
        return frame_of(concat({hex("01 02"), testing::party_roster(roster)}));
      }
      case 14: {  // names for the three name passes
        static constexpr std::string_view kPatterns[] = {"36",       "F3 A3", "E0 07",
                                                         "0F 1D 37", "04 4C", "00 4C"};
        const std::string who = name();
        // The zero bytes move the 07 and the name by 0 to 3 places from the entity, so the
        // distance between pattern and name varies.
        Bytes body = concat({hex(kPatterns[pick(0, 5)]), varint(entity()),
                             testing::zeros(pick(0, 3)), hex("07"), testing::name_field(who),
                             pick(0, 1) == 0 ? hex("06 00 36") : hex("0E 00 36")});
        return frame(0x0102, body);
      }
      case 15: {  // a character-list entry, a skill hint
        return frame(0x0102, concat({testing::character_list_entry(entity(), name()),
                                     hex("08 3D 38 00 00 11 22 38"), varint(entity()), hex("00"),
                                     testing::le32(skill())}));
      }
      // These 1 to 40 random bytes get no frame around them, so whatever follows in a mixture
      // starts after stray data.
      default:
        return testing::random_bytes(pick(1, 40), pick(1, 99'999));
    }
  }

  // The argument counts rounds, not records: a stream bundle uses three records and a nested
  // bundle two, so ten rounds hold 10 to 30. Seven rounds in ten add their record unwrapped. Zero
  // rounds return an empty stream.
  Bytes mixture(std::size_t frames) {
    Bytes out;
    while (frames-- > 0) {
      Bytes part = record_frame();
      switch (pick(0, 9)) {
        case 0:
          part = testing::stream_bundle(concat({part, record_frame(), record_frame()}));
          break;
        case 1:
          part = testing::nested_bundle(concat({part, record_frame()}), pick(2, 5));
          break;
        case 2:
          part = concat({part, testing::zeros(pick(1, 4))});
          break;
        default:
          break;
      }
      out.insert(out.end(), part.begin(), part.end());
    }
    return out;
  }

  // Keeps the length and inverts one bit per step. The same bit may be drawn twice and so
  // restored, which makes count an upper limit on the damage. The empty check must come first
  // because size() - 1 would wrap.
  void flip(Bytes& bytes, std::size_t count) {
    if (bytes.empty()) return;
    while (count-- > 0) {
      bytes[pick(0, static_cast<std::uint32_t>(bytes.size() - 1))] ^=
          static_cast<std::uint8_t>(1u << pick(0, 7));
    }
  }

 private:
  std::mt19937 random_;
};

}  // namespace

std::vector<std::pair<std::string, Bytes>> generated_inputs() {
  std::vector<std::pair<std::string, Bytes>> out;
  const Bytes session = bench::realistic_session();
  out.emplace_back("bench_realistic_session.bin", session);
  out.emplace_back("bench_zeros.bin", testing::zeros(bench::kAdversarialBytes));
  out.emplace_back("bench_random_junk.bin", testing::random_bytes(bench::kAdversarialBytes, 17));
  out.emplace_back("bench_ff_repeated.bin", bench::repeated("FF", bench::kAdversarialBytes));
  out.emplace_back("bench_ff_ff_in_plain_frames.bin", bench::ff_ff_in_plain_frames());
  out.emplace_back("bench_deep_nesting.bin", bench::deep_nesting(bench::kAdversarialBytes));
  out.emplace_back("bench_bundle_bombs.bin", bench::bundle_bombs());
  out.emplace_back("bench_densest_bundles.bin", bench::densest_bundles(1400));
  // Damaged slices of the realistic session.
  for (std::uint32_t i = 0; i < 24; ++i) {
    // Seeds 1000 to 1023 stay clear of the mixtures' 1 to 60, so no two entries share a sequence.
    Mixer mixer(1000 + i);
    // Needs a session of at least 70'000 bytes, as the subtraction is unsigned. A slice is at most
    // 60'000 bytes long, so it ends at least 10'000 before the session does. The start ignores
    // frame boundaries.
    const std::size_t from = mixer.pick(0, static_cast<std::uint32_t>(session.size() - 70'000));
    Bytes slice(session.begin() + static_cast<std::ptrdiff_t>(from),
                session.begin() + static_cast<std::ptrdiff_t>(from + mixer.pick(100, 60'000)));
    mixer.flip(slice, mixer.pick(0, 40));
    out.emplace_back("session_slice_" + std::to_string(i) + ".bin", std::move(slice));
  }
  for (std::uint32_t i = 0; i < 60; ++i) {
    Mixer mixer(i + 1);
    Bytes mix = mixer.mixture(mixer.pick(4, 120));
    // Copied, not moved, because the same bytes are damaged next. The two entries differ in at
    // most 12 bits, which ties a difference in their results to the damage.
    out.emplace_back("mixture_" + std::to_string(i) + ".bin", mix);
    mixer.flip(mix, mixer.pick(1, 12));
    out.emplace_back("mixture_" + std::to_string(i) + "_flipped.bin", std::move(mix));
  }
  return out;
}

}  // namespace korvane::diff_inputs
