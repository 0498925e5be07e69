#pragma once
// Spawn records: players (44 36, 45 36) and summons or NPCs (40 36, 41 36). A player spawn
// names its entity; a summon spawn may name the summon's owner (a parent-key entry, the
// spawn name, or an owner marker) and carries the NPC code and maximum HP of the entity.
// Found anywhere in a chunk by the spawn scan; the frame handlers call the per-record handlers
// for frames whose code they recognise.

#include <cstddef>
#include <cstdint>
#include <span>

namespace korvane::store {
class DataStorage;
}
namespace korvane::i18n {
class NpcTable;
}

namespace korvane::decode {

// The key a summon or NPC spawn is stored under: small ids as they are, larger ones folded
// into 16 384..32 767.
std::int32_t spawn_entity_key(std::uint32_t value);

// The player spawn whose entity varint starts at varint_position.
void handle_player_spawn(store::DataStorage& store, std::span<const std::uint8_t> chunk,
                         std::size_t varint_position);

// The summon or NPC spawn whose entity varint starts at varint_position; true when the
// summon was linked to an owner.
bool handle_summon_spawn(store::DataStorage& store, const i18n::NpcTable& npcs,
                         std::span<const std::uint8_t> chunk, std::size_t varint_position);

// The NPC part of a summon or NPC spawn whose body starts at body: its NPC code (boss and
// training-dummy flags from the table) and its maximum HP.
void apply_npc_spawn(store::DataStorage& store, const i18n::NpcTable& npcs,
                     std::span<const std::uint8_t> chunk, std::size_t body, std::int32_t key);

class FrameContext;
// The same as rows of the record registry (decode/record_registry.h): the spawn frames by
// code (body after the code) and the whole-chunk scan.
bool summon_spawn_record(FrameContext& context, std::span<const std::uint8_t> frame,
                         std::size_t body);
bool player_spawn_record(FrameContext& context, std::span<const std::uint8_t> frame,
                         std::size_t body);
bool spawn_scan(FrameContext& context, std::span<const std::uint8_t> chunk, std::size_t body);

}  // namespace korvane::decode
