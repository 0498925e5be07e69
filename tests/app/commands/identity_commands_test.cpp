// The user's own character through the commands: binding an actor, naming it, and the rule
// that protects a name the game itself supplied.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/replay_clock.h"
#include "store/data_storage.h"
#include "support/command_rig.h"
#include "support/log_capture.h"
#include "support/store_state_access.h"

namespace korvane::app::commands {
namespace {

using testing::CommandRig;
using testing::describe;

// The identity and the names in one line: "local=… name=… nick=… pinned=…".
std::string identity_summary(const store::DataStorage& store, std::int32_t entity) {
  // Reads all the fields in one read_state callback, so the line describes a single state. An
  // absent value prints as a dash and an empty one as two quotes, a difference that the empty name
  // case depends on.
  return korvane::testing::read_state(store, [&](const store::detail::StoreState& s) {
    std::string out = "local=" + (s.local_entity_id ? std::to_string(*s.local_entity_id) : "-");
    out += " name=" + (s.local_name ? "'" + *s.local_name + "'" : "-");
    auto nick = s.nicknames.find(entity);
    out += " nick=" + (nick != s.nicknames.end() ? "'" + nick->second + "'" : "-");
    // Copied into an ordered map so that the text lists ids in ascending order, however the store
    // keeps them.
    const std::map<std::int32_t, std::string> pinned(s.pinned_names.begin(), s.pinned_names.end());
    out += " pinned=";
    for (const auto& [id, name] : pinned) out += std::to_string(id) + ":'" + name + "',";
    return out;
  });
}

// Goes through the store's own call, which marks the identity as supplied by the game. The
// commands guard such an identity against other names.
void game_identity(store::DataStorage& store, std::int32_t entity, std::string name) {
  store.set_local_player(entity, std::move(name));
}

// Writes the fields directly. Both flags are set, so identity_from_loot alone is what separates
// this identity from a protected one.
void loot_identity(store::DataStorage& store, std::int32_t entity, std::string name) {
  korvane::testing::write_state(store, [&](store::detail::StoreState& s) {
    s.local_entity_id = entity;
    s.local_name = std::move(name);
    s.identity_from_game = true;
    s.identity_from_loot = true;
  });
}

// Leaves the two origin flags as they are, so on a fresh store the identity is unprotected. Either
// value may be absent.
void page_identity(store::DataStorage& store, std::optional<std::int64_t> id,
                   std::optional<std::string> name) {
  korvane::testing::write_state(store, [&](store::detail::StoreState& s) {
    s.local_entity_id = id;
    s.local_name = std::move(name);
  });
}

struct IdentityCase {
  const char* name;
  // May be null, in which case the command runs on an empty store.
  std::function<void(store::DataStorage&)> setup;
  std::string command;
  std::string args;
  std::int32_t entity;  // whose nickname the summary shows
  std::string summary;
  // Must match exactly; an empty list means that the command has to stay silent, which is how
  // refusals and no-ops are told apart from changes.
  std::vector<std::string> logs;  // the lines of the commands' log target
};

// Runs each case on its own rig and expects "reply null" even when the command refuses, so
// refusals show only in the state and the log.
void run_identity_cases(const std::vector<IdentityCase>& cases) {
  for (const IdentityCase& c : cases) {
    CommandRig rig;
    store::DataStorage& store = *rig.state().store;
    // Calling an empty std::function would throw, hence the test.
    if (c.setup) c.setup(store);
    // Created after the setup, so that lines logged while preparing the store are not counted.
    testing::LogCapture logs;
    EXPECT_EQ(describe(rig.call(c.command, c.args)), "reply null") << c.name;
    EXPECT_EQ(identity_summary(store, c.entity), c.summary) << c.name;
    std::vector<std::string> lines;
    // Filtering by target keeps lines from other parts, such as the store, out of the comparison.
    for (const auto& line : logs.lines_of("korvane_dps_meter_lib::app")) lines.push_back(line.text);
    EXPECT_EQ(lines, c.logs) << c.name;
  }
}

// An id of zero or less clears the binding but keeps the name. A positive id becomes the local
// one, and a stored name that is not blank is trimmed and pinned to it; the stored name itself
// keeps its spaces. The log line appears when the id changes, not when a drifted nickname is
// pinned again. The last case sends 2^32 + 1285: the state holds 1285, while the log prints the
// full number.
TEST(IdentityCommands, BindLocalActorId) {
  run_identity_cases({
      {"zero clears the id and keeps the name",
       [](auto& s) { game_identity(s, 1285, "Alice"); },
       "bind_local_actor_id",
       R"({"actorId":0})",
       1285,
       "local=- name='Alice' nick=- pinned=",
       {"bind_local_actor_id: cleared"}},
      {"a negative id clears too",
       [](auto& s) { page_identity(s, 7, "Alice"); },
       "bind_local_actor_id",
       R"({"actorId":-3})",
       7,
       "local=- name='Alice' nick=- pinned=",
       {"bind_local_actor_id: cleared"}},
      {"a new id pins the trimmed name",
       [](auto& s) { page_identity(s, std::nullopt, "  Alice "); },
       "bind_local_actor_id",
       R"({"actorId":1285})",
       1285,
       "local=1285 name='  Alice ' nick='Alice' pinned=1285:'Alice',",
       {"bind_local_actor_id: 1285"}},
      {"the bound id with the name in place changes nothing",
       [](auto& s) {
         page_identity(s, 1285, "Alice");
         // This call sets the nickname without pinning it. The empty pinned list in the summary
         // therefore proves that the command returned without writing.
         s.set_authoritative_nickname(1285, "Alice");
       },
       "bind_local_actor_id",
       R"({"actorId":1285})",
       1285,
       "local=1285 name='Alice' nick='Alice' pinned=",
       {}},
      {"the bound id pins the name again when the nickname drifted",
       [](auto& s) {
         page_identity(s, 1285, "Alice");
         // The nickname no longer matches the stored name, so the command pins "Alice" again
         // although the id is already bound.
         s.set_authoritative_nickname(1285, "Other");
       },
       "bind_local_actor_id",
       R"({"actorId":1285})",
       1285,
       "local=1285 name='Alice' nick='Alice' pinned=1285:'Alice',",
       {}},
      {"a blank name touches only the identity",
       [](auto& s) { page_identity(s, 5, " \t "); },
       "bind_local_actor_id",
       R"({"actorId":1285})",
       1285,
       "local=1285 name=' \t ' nick=- pinned=",
       {"bind_local_actor_id: 1285"}},
      {"no name at all",
       nullptr,
       "bind_local_actor_id",
       R"({"actorId":1285})",
       1285,
       "local=1285 name=- nick=- pinned=",
       {"bind_local_actor_id: 1285"}},
      {"a game-detected identity may be rebound",
       [](auto& s) { game_identity(s, 1285, "Alice"); },
       "bind_local_actor_id",
       R"({"actorId":1286})",
       1286,
       "local=1286 name='Alice' nick='Alice' pinned=1286:'Alice',",
       {"bind_local_actor_id: 1286"}},
      {"the name goes to the id's low 32 bits",
       [](auto& s) { page_identity(s, std::nullopt, "Al"); },
       "bind_local_actor_id",
       R"({"actorId":4294968581})",
       1285,
       "local=1285 name='Al' nick='Al' pinned=1285:'Al',",
       {"bind_local_actor_id: 4294968581"}},
  });
}

// A game identity accepts just its own name, compared after trimming, so "  Alice " passes and
// "Bob" does not; with no name to compare, everything is refused. Loot identities are exempt. On
// success the nickname is stored and pinned as sent, spaces included, unlike the trimmed name of
// bind_local_actor_id, and the stored local name is not changed. The log quotes the earlier
// nickname in escaped form, or None.
TEST(IdentityCommands, BindLocalNickname) {
  run_identity_cases({
      {"a binding that stands changes nothing",
       [](auto& s) {
         // The id is bound and the nickname already equals the one sent, which is what makes the
         // command return early. No pin exists beforehand, so a needless write would show up.
         page_identity(s, 1285, std::nullopt);
         s.set_authoritative_nickname(1285, "Alice");
       },
       "bind_local_nickname",
       R"({"actorId":1285,"nickname":"Alice"})",
       1285,
       "local=1285 name=- nick='Alice' pinned=",
       {}},
      {"no identity: binds and pins the nickname as sent",
       nullptr,
       "bind_local_nickname",
       R"({"actorId":1285,"nickname":"Bob "})",
       1285,
       "local=1285 name=- nick='Bob ' pinned=1285:'Bob ',",
       {"bind_local_nickname: 1285 -> 'Bob ' (was None)"}},
      {"the previous nickname in its debug form",
       [](auto& s) { s.set_authoritative_nickname(1285, "A\"b\\c\n"); },
       "bind_local_nickname",
       R"({"actorId":1285,"nickname":"Bob"})",
       1285,
       "local=1285 name=- nick='Bob' pinned=1285:'Bob',",
       {"bind_local_nickname: 1285 -> 'Bob' (was Some(\"A\\\"b\\\\c\\n\"))"}},
      {"a game-detected identity refuses another name",
       [](auto& s) { game_identity(s, 1285, "Alice"); },
       "bind_local_nickname",
       R"({"actorId":1286,"nickname":"Bob"})",
       1286,
       "local=1285 name='Alice' nick=- pinned=",
       {}},
      {"a game-detected identity takes its own name, padded",
       [](auto& s) { game_identity(s, 1285, "Alice"); },
       "bind_local_nickname",
       R"({"actorId":1286,"nickname":"  Alice "})",
       1286,
       "local=1286 name='Alice' nick='  Alice ' pinned=1286:'  Alice ',",
       {"bind_local_nickname: 1286 -> '  Alice ' (was None)"}},
      {"a game identity without a name refuses every nickname",
       [](auto& s) { s.set_local_player(1285, std::nullopt); },
       "bind_local_nickname",
       R"({"actorId":1285,"nickname":"Bob"})",
       1285,
       "local=1285 name=- nick=- pinned=",
       {}},
      {"a loot-inferred identity may be renamed",
       [](auto& s) { loot_identity(s, 1285, "Alice"); },
       "bind_local_nickname",
       R"({"actorId":1286,"nickname":"Bob"})",
       1286,
       "local=1286 name='Alice' nick='Bob' pinned=1286:'Bob',",
       {"bind_local_nickname: 1286 -> 'Bob' (was None)"}},
  });
}

// Only a game identity that was not inferred from loot needs manual to be true; null, false and a
// missing value all keep its name. An accepted name is stored as typed, while the trimmed form is
// pinned when there is a local id and something remains after trimming: " Zed " is stored with its
// spaces and pinned as "Zed". No case writes to the commands' log.
TEST(IdentityCommands, SetCharacterName) {
  run_identity_cases({
      {"the game's name is kept without manual",
       [](auto& s) { game_identity(s, 1285, "Alice"); },
       "set_character_name",
       R"({"name":"Zed"})",
       1285,
       "local=1285 name='Alice' nick=- pinned=",
       {}},
      {"manual false or null counts as not manual",
       [](auto& s) { game_identity(s, 1285, "Alice"); },
       "set_character_name",
       R"({"name":"Zed","manual":null})",
       1285,
       "local=1285 name='Alice' nick=- pinned=",
       {}},
      {"a typed name replaces the game's",
       [](auto& s) { game_identity(s, 1285, "Alice"); },
       "set_character_name",
       R"({"name":" Zed ","manual":true})",
       1285,
       "local=1285 name=' Zed ' nick='Zed' pinned=1285:'Zed',",
       {}},
      {"a loot-inferred name is replaced without manual",
       [](auto& s) { loot_identity(s, 1285, "Alice"); },
       "set_character_name",
       R"({"name":"Zed","manual":false})",
       1285,
       "local=1285 name='Zed' nick='Zed' pinned=1285:'Zed',",
       {}},
      {"only spaces are stored and pin nothing",
       [](auto& s) { page_identity(s, 1285, "Alice"); },
       "set_character_name",
       R"({"name":"   "})",
       1285,
       "local=1285 name='   ' nick=- pinned=",
       {}},
      {"an empty name is a name",
       [](auto& s) { page_identity(s, 1285, "Alice"); },
       "set_character_name",
       R"({"name":""})",
       1285,
       "local=1285 name='' nick=- pinned=",
       {}},
      {"no local id: stored, nothing pinned",
       nullptr,
       "set_character_name",
       R"({"name":"Zed"})",
       1285,
       "local=- name='Zed' nick=- pinned=",
       {}},
  });
}

// Resetting drops the targets, the saved targets and names that are not pinned, but keeps the
// local identity and its pin.
TEST(IdentityCommands, ResetCombatClearsTheFightAndKeepsWhoIsWho) {
  CommandRig rig;
  store::DataStorage& store = *rig.state().store;
  game_identity(store, 1285, "Alice");
  store.pin_nickname(1285, "Alice");
  // Set but not pinned, in contrast to Alice, so this name must be gone after the reset.
  store.set_authoritative_nickname(2000, "Stranger");
  store::DamageEvent hit;
  hit.actor_id = 1285;
  hit.target_id = 70001;
  hit.damage = 100;
  hit.skill_code = 11010000;
  hit.sequence = 1;
  hit.time_ms = base::now_ms();
  store.ingest_damage_event(hit);
  // Without this check the later "not a target" could hold simply because the hit was never
  // accepted.
  ASSERT_TRUE(store.is_target(70001));
  // Gives the calculator something to forget, since its set is separate from the store's targets.
  rig.state().calculator.value.saved_targets.insert(70001);
  // Read after the hit has been stored, so the comparison below covers the resets alone.
  const std::uint64_t revision = store.revision();

  // The second round resets a state that is already clear and must end the same way, which makes
  // repeated calls harmless to the kept identity.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(describe(rig.call("reset_combat")), "reply null");
    EXPECT_FALSE(store.is_target(70001));
    EXPECT_EQ(store.get_nickname(2000), std::nullopt);
    EXPECT_EQ(store.get_nickname(1285), "Alice");
    EXPECT_EQ(identity_summary(store, 1285),
              "local=1285 name='Alice' nick='Alice' pinned=1285:'Alice',");
    EXPECT_TRUE(korvane::testing::read_state(
        store, [](const store::detail::StoreState& s) { return s.roster_stale; }));
    EXPECT_TRUE(rig.state().calculator.value.saved_targets.empty());
    // The revision stays the same through both resets, so a reader that watches it for changes
    // gets no signal from this command.
    EXPECT_EQ(store.revision(), revision);
  }
}

}  // namespace
}  // namespace korvane::app::commands
