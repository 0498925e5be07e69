// Small builder-made sessions fed payload by payload through the accumulator, compared with
// checked-in store dumps. Each session is also fed in smaller pieces cut at awkward places
// (inside length varints, inside bundles, byte by byte): the store must come out the same.
//
// KV_UPDATE_GOLDEN=1 rewrites the dumps; review the diff before committing it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "base/replay_clock.h"
#include "decode/damage_sequence.h"
#include "decode/record_builders.h"
#include "decode/stream_chunk.h"
#include "decode/stream_processor.h"
#include "i18n/lookup.h"
#include "store/data_storage.h"
#include "support/frames.h"
#include "support/store_dump.h"
#include "support/temp_dir.h"

namespace korvane::decode {
namespace {

using testing::Bytes;
using testing::concat;
using testing::damage_frame;
using testing::DamageRecord;
using testing::frame_of;
using testing::hex;
using testing::npc_spawn_frame;
using testing::plain_hit;
using testing::stream_bundle;

// Frames that arrive together at one time. `carry` bytes of the step's end arrive with the
// next step instead (a frame split across two payloads).
struct Step {
  std::int64_t time_ms;
  std::vector<Bytes> frames;
  std::size_t carry = 0;
};

struct Session {
  std::string name;
  std::string skills_json;
  std::string npcs_json;
  std::vector<std::uint32_t> dot_skills;
  std::vector<Step> steps;
};

struct Payload {
  std::int64_t time_ms;
  Bytes bytes;
  // Offsets inside bytes where a frame starts (for the awkward cuts).
  std::vector<std::size_t> frame_starts;
};

std::vector<Payload> payloads_of(const Session& session) {
  std::vector<Payload> out;
  Bytes carried;
  for (const Step& step : session.steps) {
    Payload payload{step.time_ms, carried, {}};
    for (const Bytes& frame : step.frames) {
      payload.frame_starts.push_back(payload.bytes.size());
      payload.bytes.insert(payload.bytes.end(), frame.begin(), frame.end());
    }
    carried.assign(payload.bytes.end() - static_cast<std::ptrdiff_t>(step.carry),
                   payload.bytes.end());
    payload.bytes.resize(payload.bytes.size() - step.carry);
    out.push_back(std::move(payload));
  }
  if (!carried.empty()) out.push_back({session.steps.back().time_ms, carried, {}});
  return out;
}

// How one payload is cut into the pieces handed to the accumulator.
using Cutter = std::function<std::vector<std::size_t>(const Payload&)>;

std::vector<std::size_t> no_cuts(const Payload&) {
  return {};
}
std::vector<std::size_t> every_7_bytes(const Payload& p) {
  std::vector<std::size_t> cuts;
  for (std::size_t at = 7; at < p.bytes.size(); at += 7) cuts.push_back(at);
  return cuts;
}
std::vector<std::size_t> every_byte(const Payload& p) {
  std::vector<std::size_t> cuts;
  for (std::size_t at = 1; at < p.bytes.size(); ++at) cuts.push_back(at);
  return cuts;
}
// After each frame's first byte (inside its length varint), in its middle (inside a bundle's
// compressed block) and before its last byte.
std::vector<std::size_t> awkward(const Payload& p) {
  std::vector<std::size_t> cuts;
  for (std::size_t i = 0; i < p.frame_starts.size(); ++i) {
    const std::size_t start = p.frame_starts[i];
    const std::size_t end = i + 1 < p.frame_starts.size() ? p.frame_starts[i + 1] : p.bytes.size();
    for (std::size_t at : {start + 1, (start + end) / 2, end - 1}) {
      if (at > 0 && at < p.bytes.size() && (cuts.empty() || cuts.back() < at)) cuts.push_back(at);
    }
  }
  return cuts;
}

std::string run(const Session& session, const Cutter& cut) {
  i18n::SkillNames skills;
  i18n::NpcTable npcs;
  if (!session.skills_json.empty()) i18n::load_skill_names(skills, session.skills_json);
  if (!session.npcs_json.empty()) i18n::load_npc_table(npcs, session.npcs_json);
  auto store = store::new_data_storage();
  StreamProcessor processor = new_stream_processor(store, skills, npcs);
  processor.dot_skill_ids.insert(session.dot_skills.begin(), session.dot_skills.end());
  const std::uint64_t base = new_damage_event().sequence;
  PacketAccumulator accumulator;
  base::ReplayClockScope clock;
  for (const Payload& payload : payloads_of(session)) {
    clock.set(payload.time_ms);
    processor.packet_time = payload.time_ms;
    std::size_t from = 0;
    std::vector<std::size_t> cuts = cut(payload);
    cuts.push_back(payload.bytes.size());
    for (std::size_t to : cuts) {
      accumulator_feed(accumulator, std::span(payload.bytes).subspan(from, to - from), processor);
      from = to;
    }
  }
  return testing::with_relative_sequences(testing::dump_store(*store), base);
}

// --- Sessions ---------------------------------------------------------------------------

constexpr std::uint32_t kAlice = 1285;
constexpr std::uint32_t kBob = 1286;
constexpr std::uint32_t kCarl = 1287;
constexpr std::uint32_t kOgre = 70'001;
constexpr std::uint32_t kStrike = 11'020'000;
constexpr std::uint32_t kBleed = 11'030'000;
constexpr std::uint32_t kSmite = 17'010'000;
constexpr std::uint32_t kArrow = 14'010'000;
constexpr std::uint32_t kClaw = 1'500'000;  // a monster skill

Bytes player_spawn_frame(std::uint32_t entity, std::string_view name) {
  return frame_of(testing::player_spawn(entity, name));
}

// Players, an NPC, damage in bundles and on the stream, HP updates and a kill.
Session fight_in_bundles() {
  using namespace testing;
  DamageRecord crit = plain_hit(kAlice, kOgre, kStrike, 1500);
  crit.kind = 3;
  DamageRecord multi = plain_hit(kAlice, kOgre, kStrike, 4000);
  multi.hits = 3;
  multi.parts = {500, 500, 500};
  DamageRecord parried = plain_hit(kBob, kOgre, kSmite, 900);
  parried.type = 0x05;
  parried.flags = 0x02;
  return {
      "fight_in_bundles",
      R"({"11020000": "Strike", "17010000": "Smite"})",
      R"({"2100001": "Ogre"})",
      {},
      {
          {10'000,
           {player_spawn_frame(kAlice, "Alice"), frame_of(player_spawn(kBob, "Bob", 0x45)),
            npc_spawn_frame(kOgre, 2'100'001, 80'000)}},
          {10'500,
           {stream_bundle(concat({damage_frame({crit}), damage_frame({parried}),
                                  frame(0x0102, hp_record(kOgre, 77'600))})),
            damage_frame({plain_hit(kOgre, kAlice, kClaw, 2000)})},
           5},
          {11'000,
           {damage_frame({multi, plain_hit(kBob, kOgre, kSmite, 1100)}),
            max_hp_frame(kOgre, 90'000)}},
          {12'000, {death_frame(0x4236, kOgre, 3), frame(0x0102, hp_record(kOgre, 0))}},
      },
  };
}

// Damage and healing over time, a training dummy that holds DOT damage until a direct hit,
// and a self-heal.
Session dot_and_heals() {
  using namespace testing;
  constexpr std::uint32_t kDummy = 70'002;
  constexpr std::uint32_t kWolf = 70'003;
  return {
      "dot_and_heals",
      R"({"11020000": "Strike", "11030000": "Bleed", "17010000": "Smite"})",
      R"({"2100002": "Wolf"})",
      {kBleed},
      {
          {20'000,
           {player_spawn_frame(kAlice, "Alice"), npc_spawn_frame(kDummy, 2'400'035, 1'000'000),
            npc_spawn_frame(kWolf, 2'100'002, 5'000)}},
          {20'100,
           {over_time_frame(kWolf, 2, kAlice, kBleed * 100, 300),
            over_time_frame(kDummy, 2, kAlice, kBleed * 100, 400),
            over_time_frame(kAlice, 11, kAlice, kSmite * 100, 250)},
           3},
          {20'200,
           {stream_bundle(concat({over_time_frame(kDummy, 10, kAlice, kBleed * 100, 450),
                                  damage_frame({plain_hit(kAlice, kDummy, kStrike, 1000)})})),
            damage_frame({plain_hit(kAlice, kAlice, kSmite, 500)}),
            over_time_frame(kWolf, 2, kAlice, 11'040'000 * 100, 999),
            over_time_frame(kWolf, 9, kAlice, kSmite * 100, 120)}},
      },
  };
}

// The own character, the party roster, names from spawns, from inside frames and from
// parked tags, a summon with its owner, the entity list and a loot record.
Session party_and_names() {
  using namespace testing;
  constexpr std::uint32_t kSummon = 1300;
  constexpr std::uint32_t kDave = 1413;
  constexpr std::uint32_t kBoar = 70'010;
  const PlayerRecord own = alice_own_character(kAlice);
  const PartyRoster roster = alice_party_roster();
  LootRecord loot;
  loot.object = kBoar;
  loot.looter = kAlice;
  loot.name = "Alice";
  return {
      "party_and_names",
      R"({"11020000": "Strike", "14010000": "Arrow", "17010000": "Smite"})",
      R"({"2100010": "Boar"})",
      {},
      {
          {30'000, {frame_of(player_record(own)), frame_of(party_roster(roster))}, 20},
          {30'100,
           {player_spawn_frame(kBob, "Bob"), npc_spawn_frame(kBoar, 2'100'010, 20'000),
            frame_of(
                summon_spawn(kSummon, concat({spawn_body_head(0x5F), parent_key_entry(kAlice)}))),
            frame(0x0638, concat({varint(kAlice), Bytes{0x00}}))}},
          {30'200,
           {stream_bundle(concat({damage_frame({plain_hit(kCarl, kBoar, kArrow, 700)}),
                                  damage_frame({plain_hit(kSummon, kBoar, kStrike, 650)}),
                                  damage_frame({plain_hit(kBob, kBoar, kSmite, 300)})})),
            frame(0x1234, concat({varint(kCarl), hex("E2 07 04"), text("Carl")})),
            frame(0x1234, concat({varint(kDave), hex("F0 A3 04"), text("Dave")}))}},
          {30'300,
           {damage_frame({plain_hit(kDave, kBoar, 12'010'000, 800)}),
            frame(0x1234, concat({hex("00"), loot_record(loot)}))}},
      },
  };
}

std::vector<Session> sessions() {
  return {fight_in_bundles(), dot_and_heals(), party_and_names()};
}

std::string golden_path(const std::string& name) {
  return std::string(KV_TEST_DATA_DIR) + "/decoding/" + name + ".txt";
}

TEST(StreamGolden, SessionsDecodeToTheCheckedInStore) {
  const bool update = std::getenv("KV_UPDATE_GOLDEN") != nullptr;
  for (const Session& session : sessions()) {
    SCOPED_TRACE(session.name);
    const std::string dump = run(session, no_cuts);
    if (update) {
      testing::write_file(golden_path(session.name), dump);
      continue;
    }
    EXPECT_EQ(dump, testing::read_file(golden_path(session.name)));
  }
}

TEST(StreamGolden, CuttingPayloadsDifferentlyChangesNothing) {
  const struct {
    const char* name;
    Cutter cut;
  } cutters[] = {
      {"every 7 bytes", every_7_bytes}, {"awkward places", awkward}, {"byte by byte", every_byte}};
  for (const Session& session : sessions()) {
    const std::string expected = run(session, no_cuts);
    for (const auto& cutter : cutters) {
      EXPECT_EQ(run(session, cutter.cut), expected) << session.name << ", " << cutter.name;
    }
  }
}

}  // namespace
}  // namespace korvane::decode
