/*
 * Decodes fixed-layout records field by field: each handler reads in wire order from body through
 * a cursor and checks the values it relies on before it changes the store or queues an event. The
 * return value is not a plain success flag. Ownership and maximum HP records return true once
 * accepted, while the entity list, deaths, zone changes and over-time ticks return false even
 * after they have taken effect. Ticks go to the stream processor, not straight to the store.
 */
#include "decode/frame_records.h"

#include <cstdint>
#include <optional>

#include "decode/damage_batch.h"
#include "decode/entity_bounds.h"
#include "decode/frame_context.h"
#include "decode/name_readers.h"
#include "decode/name_records.h"
#include "i18n/skill_code_ranges.h"
#include "store/data_storage.h"
#include "wire/byte_cursor.h"

namespace korvane::decode {

using wire::ByteCursor;
using wire::ByteView;

namespace {

constexpr std::uint32_t kMaxFrameHp = 50'000'000;
constexpr std::uint32_t kMaxOverTimeAmount = 99'999'999;
constexpr std::uint32_t kKilledInCombat = 3;

std::int32_t as_entity(std::uint32_t value) {
  return static_cast<std::int32_t>(value);
}

}  // namespace

// A summon, four unread bytes, its owner, one unread varint, the owner's name.
bool ownership_record(FrameContext& context, ByteView frame, std::size_t body) {
  ByteCursor c(frame, body);
  const std::optional<std::uint32_t> summon = c.varint();
  if (!summon || *summon < kMinEntity) return false;
  c.skip(4);
  const std::optional<std::uint32_t> owner = c.varint();
  if (!owner || *owner < kMinEntity || *owner == *summon) return false;
  store::DataStorage& store = context.store();
  // The link needs a summon the store has already confirmed. The name further down belongs to the
  // owner, so it is applied either way.
  if (store.is_confirmed_summon(as_entity(*summon))) {
    store.link_summon(as_entity(*owner), as_entity(*summon));
  }
  c.varint();  // unread
  if (const std::optional<std::uint8_t> length = c.u8()) {
    // The length is compared with what is left after its own byte, so a name cut off by the
    // frame's end is ignored. The record still counts as handled and returns true.
    if (*length >= 1 && *length <= kMaxFrameNameLength && *length <= c.remaining()) {
      apply_name_record(store, frame, as_entity(*owner), c.position(), *length);
    }
  }
  return true;
}

// Entity, one unread varint, maximum HP.
bool max_hp_record(FrameContext& context, ByteView frame, std::size_t body) {
  ByteCursor c(frame, body);
  const std::optional<std::uint32_t> entity = c.varint();
  c.varint();  // unread
  const std::optional<std::uint32_t> hp = c.varint();
  // The cursor's state covers all three reads and is tested first, so the optionals are
  // dereferenced only when they hold values. The HP cap also keeps the signed cast below lossless.
  if (!c.ok() || !is_entity_id(*entity) || *hp < 1 || *hp > kMaxFrameHp) return false;
  context.store().set_max_hp(as_entity(*entity), static_cast<std::int32_t>(*hp));
  return true;
}

// One entity of the game's entity list.
bool entity_list_record(FrameContext& context, ByteView frame, std::size_t body) {
  ByteCursor c(frame, body);
  if (c.remaining() < 2) return false;
  const std::optional<std::uint32_t> entity = c.varint();
  if (!entity || !is_entity_id(*entity)) return false;
  context.store().add_loot_eligible_entity(as_entity(*entity));
  return false;
}

// Entity, one unread varint, kill type.
bool death_record(FrameContext& context, ByteView frame, std::size_t body) {
  ByteCursor c(frame, body);
  const std::optional<std::uint32_t> entity = c.varint();
  c.varint();  // unread
  const std::optional<std::uint32_t> kill_type = c.varint();
  if (!c.ok() || *kill_type != kKilledInCombat) return false;
  if (spdlog::logger* log = context.log_at(spdlog::level::trace)) {
    log->trace("Death event: entity {} killed in combat", as_entity(*entity));
  }
  context.store().mark_killed(as_entity(*entity));
  return false;
}

// The code followed by one zero byte.
bool zone_change_record(FrameContext& context, ByteView frame, std::size_t body) {
  if (ByteCursor(frame, body).peek() == std::uint8_t{0x00}) context.store().check_zone_change();
  return false;
}

// Damage or healing over time. A tick without a line joins the chunk's waiting events.
bool over_time_record(FrameContext& context, ByteView frame, std::size_t body) {
  ByteCursor c(frame, body);
  std::uint32_t target = 0;
  std::uint8_t kind = 0;
  if (!c.varint(target) || !c.u8(kind)) return false;
  const bool heal = kind == 1 || kind == 9 || kind == 11;
  const bool damage = kind == 2 || kind == 10;
  if (!heal && !damage) return false;
  std::uint32_t actor = 0;
  // A heal may have the same entity as actor and target; damage may not.
  if (!c.varint(actor) || (damage && actor == target)) {
    if (spdlog::logger* log = context.log_at(spdlog::level::debug)) {
      log->debug("DOT: bad actor or self-damage");
    }
    return false;
  }
  std::uint32_t unread = 0;
  std::uint32_t raw_skill = 0;
  if (!c.varint(unread) || !c.le32(raw_skill)) return false;
  // The division drops the last two decimal digits: a raw 1234567 gives 12345, and a raw 99 gives
  // 0, which is refused. A raw value with its top bit set turns negative and fails the same test,
  // so the unsigned casts that follow see only positive codes.
  const std::int32_t skill = static_cast<std::int32_t>(raw_skill) / 100;
  if (skill < 1 || !i18n::in_skill_range(static_cast<std::uint32_t>(skill))) return false;
  std::uint32_t amount = 0;
  if (!c.varint(amount) || amount < 1 || amount > kMaxOverTimeAmount) return false;

  StreamProcessor& processor = context.processor();
  const auto skill_code = static_cast<std::uint32_t>(skill);
  if (heal) {
    // Heals leave here, ahead of the dot_skill_ids test that only damage has to pass.
    queue_heal(processor, as_entity(actor), skill_code, amount, kind == 11);
    return false;
  }
  if (!processor.dot_skill_ids.contains(skill_code)) {
    if (spdlog::logger* log = context.log_at(spdlog::level::trace)) {
      log->trace("DOT: skill {} not in dot_ids (set size={})", skill_code,
                 processor.dot_skill_ids.size());
    }
    return false;
  }
  // Every check lies above this point, so no early return can come between begin_damage_event and
  // end_damage_event and leave an event half filled.
  store::DamageEvent& event = begin_damage_event(processor);
  event.actor_id = as_entity(actor);
  event.target_id = as_entity(target);
  event.damage = static_cast<std::int32_t>(amount);
  event.skill_code = skill_code;
  event.is_dot = true;
  end_damage_event(processor);
  return false;
}

}  // namespace korvane::decode
