#pragma once
// Builders for the fixtures of the spawn, HP, in-frame name and frame-handler records.

#include <cstdint>
#include <string_view>

#include "support/frames.h"

namespace korvane::testing {

inline Bytes text(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

// A length byte and the name.
inline Bytes length_prefixed(std::string_view name) {
  return concat({Bytes{static_cast<std::uint8_t>(name.size())}, text(name)});
}

// A flags byte with bit 0 set, the length byte and the name.
inline Bytes flagged_name(std::string_view name, std::uint8_t flags = 0x01) {
  return concat({Bytes{flags}, length_prefixed(name)});
}

// 44 36 (or 45 36), the entity, four unread bytes, flags, name.
inline Bytes player_spawn(std::uint32_t entity, std::string_view name, std::uint8_t code = 0x44,
                          std::uint8_t flags = 0x01) {
  return concat({Bytes{code, 0x36}, varint(entity), hex("0A 0B 0C 0D"), flagged_name(name, flags)});
}

// The start of a summon or NPC spawn body: kind byte, three unread bytes, then the name in the
// first form (flags, length, name) or an empty name field.
inline Bytes spawn_body_head(std::uint8_t kind, std::string_view name = {}) {
  return concat({Bytes{kind}, hex("10 20 30"), name.empty() ? hex("00 00") : flagged_name(name)});
}

// 40 36 (or 41 36), the entity varint, the body.
inline Bytes summon_spawn(std::uint32_t entity, std::span<const std::uint8_t> body,
                          std::uint8_t code = 0x40) {
  return concat({Bytes{code, 0x36}, varint(entity), body});
}

// The 24-bit NPC code followed by the 00 00 02 pattern that locates it.
inline Bytes mob_code_field(std::uint32_t code, std::uint8_t second = 0x00) {
  return concat({Bytes{static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(code >> 8),
                       static_cast<std::uint8_t>(code >> 16), 0x00, second, 0x02}});
}

// 01, then the current and the maximum HP.
inline Bytes hp_pair(std::uint32_t current, std::uint32_t maximum) {
  return concat({Bytes{0x01}, varint(current), varint(maximum)});
}

// 06, the owner, four unread bytes, 00 00, a 16-bit value, an empty text.
inline Bytes parent_key_entry(std::uint32_t owner) {
  return concat({Bytes{0x06}, le32(owner), hex("01 02 03 04 00 00"), le16(7), Bytes{0x00}});
}

// The 64-bit marker value, then the owner varint.
inline Bytes owner_marker(std::uint32_t owner) {
  return concat({hex("80 75 D5 2A BB 03 00 00"), varint(owner)});
}

// 8D, the entity, 02 01 00, the HP value, 00 00 00 00.
inline Bytes hp_record(std::uint32_t entity, std::uint32_t hp) {
  return concat({Bytes{0x8D}, varint(entity), hex("02 01 00"), le32(hp), zeros(4)});
}

// 05 38: target, kind, actor, one unread varint, the 32-bit skill field (skill code x 100),
// amount.
inline Bytes over_time_frame(std::uint32_t target, std::uint8_t kind, std::uint32_t actor,
                             std::uint32_t skill_field, std::uint32_t amount,
                             std::span<const std::uint8_t> tail = {}) {
  return frame(0x0538, concat({varint(target), Bytes{kind}, varint(actor), varint(7),
                               le32(skill_field), varint(amount), tail}));
}

// 04 8D: summon, four unread bytes, owner, one unread varint, the owner's name.
inline Bytes ownership_frame(std::uint32_t summon, std::uint32_t owner, std::string_view name) {
  return frame(0x048D, concat({varint(summon), hex("01 02 03 04"), varint(owner), varint(3),
                               length_prefixed(name)}));
}

// 1B 92: entity, one unread varint, maximum HP.
inline Bytes max_hp_frame(std::uint32_t entity, std::uint32_t hp) {
  return frame(0x1B92, concat({varint(entity), varint(5), varint(hp)}));
}

// 41 36 or 42 36: entity, one unread varint, kill type.
inline Bytes death_frame(std::uint16_t code, std::uint32_t entity, std::uint32_t kill_type) {
  return frame(code, concat({varint(entity), varint(0), varint(kill_type)}));
}

// A damage record of one plain hit: kind 1, the value pair (1, damage).
inline DamageRecord plain_hit(std::uint32_t actor, std::uint32_t target, std::uint32_t skill,
                              std::uint32_t damage) {
  DamageRecord record;
  record.actor = actor;
  record.target = target;
  record.skill = skill;
  record.values = {1, damage};
  return record;
}

// The spawn frame of an NPC with its mob code, at full HP.
inline Bytes npc_spawn_frame(std::uint32_t entity, std::uint32_t mob_code, std::uint32_t max_hp) {
  return frame_of(summon_spawn(
      entity, concat({spawn_body_head(0x00), mob_code_field(mob_code), hp_pair(max_hp, max_hp)})));
}

// The own character Alice (server 1001, job code 5, level 45) and her party of three (Alice,
// Bob, Carl) in dungeon 4001: the party the golden sessions and the boss-fight log play.
inline PlayerRecord alice_own_character(std::uint32_t entity) {
  PlayerRecord own;
  own.code = 0x33;
  own.entity = entity;
  own.name = "Alice";
  own.tail = own_character_tail(1001, 5, 45);
  return own;
}

inline PartyRoster alice_party_roster() {
  PartyRoster roster;
  roster.dungeon_id = 4001;
  roster.members = {PartyMember{.slot = 1, .name = "Alice", .job_code = 5, .level = 45},
                    PartyMember{.slot = 2, .name = "Bob", .job_code = 29, .level = 44},
                    PartyMember{.slot = 3, .name = "Carl", .job_code = 13, .level = 43}};
  return roster;
}

}  // namespace korvane::testing
