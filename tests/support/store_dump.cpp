/*
 * Turns the state of a store into text that depends on its contents and not on the iteration order
 * of its containers. dump_store writes the revision and the segment flag, then has
 * dump_store_state walk the state inside read_state. That walk emits its sections in a fixed
 * order, going through sorted() for maps and joined() for sets, and leaves out empty collections
 * and most unset values. with_relative_sequences is a separate pass over finished text and relies
 * on the "seq=N" and "N@" forms written here.
 */
#include "support/store_dump.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <vector>

#include "support/store_state_access.h"

namespace korvane::testing {
namespace {

using namespace store;

// The result points into `map` instead of copying its values, so it must not outlive the map or a
// change to it. The callers here use it within a single loop over a state they hold by reference.
template <typename Map>
auto sorted(const Map& map) {
  std::map<typename Map::key_type, const typename Map::mapped_type*> out;
  for (const auto& [key, value] : map) out.emplace(key, &value);
  return out;
}

// Values are sorted before they are formatted, so numbers come out by size and not by their
// digits: 30, 4, 100 gives "4 30 100".
template <typename Set>
std::string joined(const Set& set) {
  std::vector<typename Set::value_type> values(set.begin(), set.end());
  std::sort(values.begin(), values.end());
  return fmt::format("{}", fmt::join(values, " "));
}

void line(std::string& out, std::string text) {
  out += text;
  out += '\n';
}

// An empty set writes no line at all, so an expected dump does not have to mention it.
template <typename Set>
void set_line(std::string& out, std::string_view label, const Set& set) {
  if (!set.empty()) line(out, fmt::format("{} {}", label, joined(set)));
}

// One digit per flag with index 0 first: false, false, true reads "001".
std::string specs_text(const store::SpecFlags& specs) {
  std::string text;
  for (bool spec : specs) text += spec ? '1' : '0';
  return text;
}

// The code, kind, hits and damage figures are printed even when zero; what follows them appears
// only when set. A new optional field that follows this pattern leaves the existing expected dumps
// of skills without it unchanged.
void dump_skill(std::string& out, const SkillRow& skill) {
  std::string text = fmt::format("    skill {} {} hits={} damage={} min={} max={}", skill.code,
                                 skill.is_dot ? "dot" : "direct", skill.hits, skill.damage,
                                 skill.min_damage, skill.max_damage);
  // The order of this table is the order in the text, so moving or renaming an entry changes the
  // expected dumps that contain it.
  const std::pair<const char*, std::int32_t> counters[] = {
      {"crit", skill.hit_counts[store::hit_code::kCrit]},
      {"back", skill.hit_counts[store::hit_code::kBack]},
      {"frontal", skill.hit_counts[store::hit_code::kFrontal]},
      {"parry", skill.hit_counts[store::hit_code::kParry]},
      {"perfect", skill.hit_counts[store::hit_code::kPerfect]},
      {"double", skill.hit_counts[store::hit_code::kDouble]},
      {"smite", skill.hit_counts[store::hit_code::kSmite]},
      {"powershard", skill.hit_counts[store::hit_code::kPowershard]},
      {"multi_count", skill.multi_hit_count},
      {"multi_damage", skill.multi_hit_damage},
      {"multi_hits", skill.multi_hit_hits},
      {"regen", skill.regen},
  };
  for (const auto& [name, value] : counters) {
    if (value != 0) text += fmt::format(" {}={}", name, value);
  }
  if (std::any_of(skill.specs.begin(), skill.specs.end(), [](bool b) { return b; })) {
    text += " specs=" + specs_text(skill.specs);
  }
  // Timestamps keep their stored order and are not sorted, so a dump also shows the order in which
  // the row holds them.
  if (!skill.hit_timestamps.empty()) {
    text += fmt::format(" times={}", fmt::join(skill.hit_timestamps, ","));
  }
  line(out, text);
}

// Writes the actor's own line first and its skills, indented deeper, below it. Zero heal and regen
// are left out.
void dump_actor(std::string& out, std::int32_t id, const ActorRow& actor) {
  std::string text = fmt::format("  actor {} damage={} last={} class={}", id, actor.damage,
                                 actor.last_hit_ms, actor.class_index);
  if (actor.party_heal != 0) text += fmt::format(" party_heal={}", actor.party_heal);
  if (actor.regen != 0) text += fmt::format(" regen={}", actor.regen);
  // Either value is enough to print the pair, so two hits that did no damage still show, as
  // "received=0/2".
  if (actor.damage_received != 0 || actor.hits_received != 0) {
    text += fmt::format(" received={}/{}", actor.damage_received, actor.hits_received);
  }
  line(out, text);
  // Pair keys sort by the number first and then false before true, so two rows that share a number
  // stay separate lines in a stable order.
  std::map<std::pair<std::uint32_t, bool>, const SkillRow*> skills;
  for (const auto& [key, skill] : actor.skills) skills.emplace(key, &skill);
  for (const auto& [key, skill] : skills) dump_skill(out, *skill);
}

// The quotes keep an empty name visible as '' and show where a name with spaces begins and ends.
std::string in_quotes(std::string_view text) {
  return fmt::format("'{}'", text);
}

}  // namespace

// Only reads the state, and takes no lock itself: the caller must keep the state from changing
// during the call, by holding the store's lock or by passing a copy.
std::string dump_store_state(const detail::StoreState& s) {
  std::string out;
  for (const auto& [id, target] : sorted(s.targets)) {
    line(out, fmt::format("target {} total={} first={} last={} seq={}", id, target->total_damage,
                          target->first_hit_ms, target->last_hit_ms, target->last_event_seq));
    for (const auto& [actor_id, actor] : sorted(target->actors)) dump_actor(out, actor_id, *actor);
  }
  // The key is the pair of target and actor. Events stay in list order, each as
  // sequence@time:amount, so sequence 7 at 1000 ms with amount 50 reads "7@1000:50".
  for (const auto& [id, list] : sorted(s.held_dot_events)) {
    std::vector<std::string> events;
    for (const DamageEvent& event : *list) {
      events.push_back(fmt::format("{}@{}:{}", event.sequence, event.time_ms, event_amount(event)));
    }
    line(out, fmt::format("held_dot target={} actor={} {}", id.first, id.second,
                          fmt::join(events, " ")));
  }
  set_line(out, "players", s.players);
  if (!s.classes.empty()) {
    std::vector<std::string> classes;
    for (const auto& [id, c] : sorted(s.classes)) classes.push_back(fmt::format("{}={}", id, *c));
    line(out, fmt::format("classes {}", fmt::join(classes, " ")));
  }
  for (const auto& [id, name] : sorted(s.nicknames)) {
    line(out, fmt::format("nickname {} {}{}", id, in_quotes(*name),
                          s.authoritative_names.count(id) ? " authoritative" : ""));
  }
  // The nickname lines above walk only ids that have a nickname. Authoritative ids without one are
  // gathered here, as they would otherwise be missing from the dump.
  std::set<std::int32_t> authoritative_without_name;
  for (std::int32_t id : s.authoritative_names) {
    if (!s.nicknames.count(id)) authoritative_without_name.insert(id);
  }
  set_line(out, "authoritative_unnamed", authoritative_without_name);
  for (const auto& [id, name] : sorted(s.pending_names)) {
    line(out, fmt::format("pending {} {}", id, in_quotes(*name)));
  }
  for (const auto& [id, name] : sorted(s.pinned_names)) {
    line(out, fmt::format("pinned {} {}", id, in_quotes(*name)));
  }
  for (const auto& [id, owner] : sorted(s.summon_owners)) {
    line(out, fmt::format("summon {} owner={}", id, *owner));
  }
  set_line(out, "confirmed_summons", s.confirmed_summons);
  set_line(out, "summon_spawn_ids", s.summon_spawn_ids);
  for (const auto& [id, code] : sorted(s.mob_codes))
    line(out, fmt::format("mob {} code={}", id, *code));
  // Sorted on two levels, by entity and then by key, with the entry whose flag is false ahead of
  // its regen counterpart.
  for (const auto& [id, heals] : sorted(s.heal_totals)) {
    std::map<std::pair<std::uint32_t, bool>, const HealTotal*> by_key;
    for (const auto& [key, heal] : *heals) by_key.emplace(key, &heal);
    for (const auto& [key, heal] : by_key) {
      line(out, fmt::format("heal {} skill={}{} sum={} count={}", id, key.first,
                            key.second ? " regen" : "", heal->sum, heal->count));
    }
  }
  // The ids of both maps are merged first, so an entity known to only one of them still gets its
  // line. With a maximum of 5000 and no current value it reads "hp 300 max=5000 current=-"; the
  // dash keeps a missing value apart from a stored 0.
  std::set<std::int32_t> hp_ids;
  for (const auto& [id, hp] : s.max_hp) hp_ids.insert(id);
  for (const auto& [id, hp] : s.current_hp) hp_ids.insert(id);
  for (std::int32_t id : hp_ids) {
    auto max = s.max_hp.find(id);
    auto current = s.current_hp.find(id);
    line(out, fmt::format("hp {} max={} current={}", id,
                          max == s.max_hp.end() ? "-" : std::to_string(max->second),
                          current == s.current_hp.end() ? "-" : std::to_string(current->second)));
  }
  set_line(out, "killed", s.killed);
  set_line(out, "bosses", s.boss_entities);
  set_line(out, "dummies", s.dummy_entities);
  set_line(out, "hit_by_players", s.targets_hit_by_players);
  set_line(out, "low_ids", s.low_entity_ids);
  for (const auto& [id, values] : sorted(s.actor_values)) {
    line(out, fmt::format("actor_values {} {}", id, joined(*values)));
  }
  // These two are tested for presence and not for their value, so a local id of 0 or an empty
  // local name is still printed.
  if (s.local_entity_id) line(out, fmt::format("local_entity_id {}", *s.local_entity_id));
  if (s.local_name) line(out, fmt::format("local_name {}", in_quotes(*s.local_name)));
  if (s.identity_from_game || s.identity_from_loot) {
    line(out, fmt::format("identity from_game={} from_loot={}", s.identity_from_game,
                          s.identity_from_loot));
  }
  if (s.local_profile) {
    line(out, fmt::format("profile {} class={} level={}", in_quotes(s.local_profile->name),
                          s.local_profile->class_index,
                          s.local_profile->level ? std::to_string(*s.local_profile->level) : "-"));
  }
  for (const auto& [name, loot] : sorted(s.loot_by_name)) {
    line(out, fmt::format("loot {} entity={} objects={}", in_quotes(name), loot->entity,
                          joined(loot->objects)));
  }
  set_line(out, "loot_eligible", s.loot_eligible_entities);
  for (const auto& [name, id] : sorted(s.server_id_by_name)) {
    line(out, fmt::format("server {} {}", in_quotes(name), *id));
  }
  // A party row prints all its fields, zeros included, unlike the skill and actor lines.
  for (const auto& [name, row] : sorted(s.party_rows)) {
    line(out, fmt::format("party {} class={} level={} server={} cp={} dbid={} gear={} slot={}",
                          in_quotes(name), row->class_index, row->level, row->server_id,
                          row->combat_power, row->dbid, row->gear_score, row->slot));
  }
  if (s.party_updated_ms != 0) line(out, fmt::format("party_updated_ms {}", s.party_updated_ms));
  if (s.roster_stale) line(out, "roster_stale");
  if (s.dungeon_id != 0) line(out, fmt::format("dungeon {}", s.dungeon_id));
  if (s.events_since_roster != 0) {
    line(out, fmt::format("events_since_roster {}", s.events_since_roster));
  }
  if (s.boss_segment_active) line(out, "boss_segment_active");
  if (s.current_target_id != 0) line(out, fmt::format("current_target {}", s.current_target_id));
  // Only the number of keys is written. A roster with a salt but no keys still gives a line,
  // "supporters keys=0".
  if (!s.supporter_roster->key_hashes.empty() || !s.supporter_roster->salt.empty()) {
    line(out, fmt::format("supporters keys={}", s.supporter_roster->key_hashes.size()));
  }
  return out;
}

// The revision, the segment flag and the state are read in three separate calls. The store must be
// idle meanwhile, or the parts may describe different moments.
std::string dump_store(const DataStorage& store) {
  std::string out = fmt::format("revision {}\n", store.revision());
  if (store.segment_reset()) out += "segment_reset\n";
  out +=
      testing::read_state(store, [](const detail::StoreState& s) { return dump_store_state(s); });
  return out;
}

// With base 41, "seq=42" becomes "seq=1" and "43@1000:50" becomes "2@1000:50". The subtraction is
// unsigned, so `base` must not exceed a sequence number in the dump, or the result wraps round to
// a huge value.
std::string with_relative_sequences(const std::string& dump, std::uint64_t base) {
  // Group 1 matches the target form and group 2 the held-event form; which one matched decides how
  // the number is written back. The time in "43@1000:50" is not followed by an @ and stays as it
  // is.
  static const std::regex sequence(R"(seq=(\d+)|\b(\d+)@)");
  std::string out;
  auto from = dump.cbegin();
  std::smatch m;
  while (std::regex_search(from, dump.cend(), m, sequence)) {
    out.append(from, m[0].first);
    const bool in_target = m[1].matched;
    const std::uint64_t value = std::stoull(in_target ? m[1].str() : m[2].str()) - base;
    out += in_target ? "seq=" + std::to_string(value) : std::to_string(value) + "@";
    from = m[0].second;
  }
  // Copies what follows the last match, which is the whole dump when nothing matched.
  out.append(from, dump.cend());
  return out;
}

}  // namespace korvane::testing
