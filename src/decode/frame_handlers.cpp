#include "decode/frame_handlers.h"

#include <optional>

#include "decode/byte_readers.h"
#include "decode/damage_records.h"
#include "decode/damage_sequence.h"
#include "decode/entity_bounds.h"
#include "decode/frame_name_scan.h"
#include "decode/name_records.h"
#include "decode/spawn_records.h"
#include "logging/logger.h"
#include "store/data_storage.h"

namespace korvane::decode {
namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint32_t kMaxFrameHp = 50'000'000;
constexpr std::int32_t kMaxSkill = 299'999'999;
constexpr std::uint32_t kMaxOverTimeAmount = 99'999'999;
constexpr std::uint32_t kKilledInCombat = 3;

std::int32_t as_entity(std::uint32_t value) {
  return static_cast<std::int32_t>(value);
}

// The frame's length varint and code; absent when the frame has no complete header.
struct FrameHeader {
  std::size_t body = 0;  // position after the code
  std::uint8_t first = 0;
  std::uint8_t second = 0;
};

std::optional<FrameHeader> frame_header(Bytes frame) {
  const std::optional<Varint> length = read_varint(frame, 0);
  if (!length || length->length + 1 >= frame.size()) return std::nullopt;
  return FrameHeader{length->length + 2, frame[length->length], frame[length->length + 1]};
}

// 04 8D: a summon, four unread bytes, its owner, one unread varint, the owner's name.
bool handle_ownership(store::DataStorage& store, Bytes frame, std::size_t body) {
  const std::optional<Varint> summon = read_varint(frame, body);
  if (!summon || summon->value < kMinEntity) return false;
  const std::size_t owner_at = body + summon->length + 4;
  if (owner_at > frame.size()) return false;
  const std::optional<Varint> owner = read_varint(frame, owner_at);
  if (!owner || owner->value < kMinEntity || owner->value == summon->value) return false;
  if (store.is_confirmed_summon(as_entity(summon->value))) {
    store.link_summon(as_entity(owner->value), as_entity(summon->value));
  }
  const std::optional<Varint> skipped = read_varint(frame, owner_at + owner->length);
  if (skipped) {
    const std::size_t length_at = owner_at + owner->length + skipped->length;
    if (length_at < frame.size()) {
      const std::size_t length = frame[length_at];
      if (length >= 1 && length <= 36 && length_at + 1 + length <= frame.size()) {
        apply_name_record(store, frame, as_entity(owner->value), length_at + 1, length);
      }
    }
  }
  return true;
}

// 1B 92: entity, one unread varint, maximum HP.
bool handle_max_hp(store::DataStorage& store, Bytes frame, std::size_t body) {
  const std::optional<Varint> entity = read_varint(frame, body);
  if (!entity) return false;
  const std::optional<Varint> skipped = read_varint(frame, body + entity->length);
  if (!skipped) return false;
  const std::optional<Varint> hp = read_varint(frame, body + entity->length + skipped->length);
  if (!hp || entity->value < kMinEntity || entity->value > kMaxEntity || hp->value < 1 ||
      hp->value > kMaxFrameHp) {
    return false;
  }
  store.set_max_hp(as_entity(entity->value), static_cast<std::int32_t>(hp->value));
  return true;
}

// 06 38: one entity of the game's entity list.
void handle_entity_list(store::DataStorage& store, Bytes frame, std::size_t body) {
  if (body + 1 >= frame.size()) return;
  const std::optional<Varint> entity = read_varint(frame, body);
  if (!entity || entity->value < kMinEntity || entity->value > kMaxEntity) return;
  store.add_loot_eligible_entity(as_entity(entity->value));
}

// 41 36 and 42 36: entity, one unread varint, kill type.
void handle_death(store::DataStorage& store, Bytes frame, std::size_t body) {
  static auto& log = logging::logger_for(kStreamProcessorTarget);
  const std::optional<Varint> entity = read_varint(frame, body);
  if (!entity) return;
  const std::optional<Varint> skipped = read_varint(frame, body + entity->length);
  if (!skipped) return;
  const std::optional<Varint> kill_type =
      read_varint(frame, body + entity->length + skipped->length);
  if (!kill_type || kill_type->value != kKilledInCombat) return;
  log.trace("Death event: entity {} killed in combat", as_entity(entity->value));
  store.mark_killed(as_entity(entity->value));
}

// 05 38: damage or healing over time.
void handle_over_time(StreamProcessor& processor, Bytes frame, std::size_t body) {
  static auto& log = logging::logger_for(kStreamProcessorTarget);
  const std::optional<Varint> target = read_varint(frame, body);
  if (!target) return;
  const std::size_t kind_at = body + target->length;
  if (kind_at >= frame.size()) return;
  const std::uint8_t kind = frame[kind_at];
  const bool heal = kind == 1 || kind == 9 || kind == 11;
  const bool damage = kind == 2 || kind == 10;
  if (!heal && !damage) return;
  const std::optional<Varint> actor = read_varint(frame, kind_at + 1);
  if (!actor || (damage && actor->value == target->value)) {
    log.debug("DOT: bad actor or self-damage");
    return;
  }
  const std::size_t skipped_at = kind_at + 1 + actor->length;
  const std::optional<Varint> skipped = read_varint(frame, skipped_at);
  if (!skipped) return;
  const std::size_t skill_at = skipped_at + skipped->length;
  if (skill_at + 4 > frame.size()) return;
  const std::int32_t skill = static_cast<std::int32_t>(read_le32(frame, skill_at)) / 100;
  if (skill < 1 || skill > kMaxSkill) return;
  const std::optional<Varint> amount = read_varint(frame, skill_at + 4);
  if (!amount || amount->value < 1 || amount->value > kMaxOverTimeAmount) return;

  const auto skill_code = static_cast<std::uint32_t>(skill);
  if (heal) {
    processor.store->add_heal(as_entity(actor->value), skill_code, amount->value, kind == 11);
    return;
  }
  if (!processor.dot_skill_ids.contains(skill_code)) {
    log.trace("DOT: skill {} not in dot_ids (set size={})", skill_code,
              processor.dot_skill_ids.size());
    return;
  }
  store::DamageEvent event = new_damage_event(processor.packet_time);
  event.actor_id = as_entity(actor->value);
  event.target_id = as_entity(target->value);
  event.damage = static_cast<std::int32_t>(amount->value);
  event.skill_code = skill_code;
  event.is_dot = true;
  processor.store->ingest_damage_event(std::move(event));
}

// A handler of one frame code; true when it took the frame, which keeps the frame from the
// over-time decoder.
using CodeHandler = bool (*)(StreamProcessor& processor, Bytes frame, std::size_t body);

struct CodeEntry {
  std::uint8_t first;
  std::uint8_t second;
  CodeHandler handle;
};

// The handlers that run before the name scan, in this order; each code appears once.
constexpr CodeEntry kBeforeNameScan[] = {
    {0x04, 0x8D,
     [](StreamProcessor& p, Bytes frame, std::size_t body) {
       return handle_ownership(*p.store, frame, body);
     }},
    {0x40, 0x36,
     [](StreamProcessor& p, Bytes frame, std::size_t body) {
       return handle_summon_spawn(*p.store, p.npc_table, frame, body);
     }},
    {0x41, 0x36,
     [](StreamProcessor& p, Bytes frame, std::size_t body) {
       return handle_summon_spawn(*p.store, p.npc_table, frame, body);
     }},
    {0x44, 0x36,
     [](StreamProcessor& p, Bytes frame, std::size_t body) {
       handle_player_spawn(*p.store, frame, body);
       return false;
     }},
    {0x45, 0x36,
     [](StreamProcessor& p, Bytes frame, std::size_t body) {
       handle_player_spawn(*p.store, frame, body);
       return false;
     }},
};

// The handlers that run after it, in this order; each code appears once.
constexpr CodeEntry kAfterNameScan[] = {
    {0x1B, 0x92,
     [](StreamProcessor& p, Bytes frame, std::size_t body) {
       return handle_max_hp(*p.store, frame, body);
     }},
    {0x06, 0x38,
     [](StreamProcessor& p, Bytes frame, std::size_t body) {
       handle_entity_list(*p.store, frame, body);
       return false;
     }},
    {0x41, 0x36,
     [](StreamProcessor& p, Bytes frame, std::size_t body) {
       handle_death(*p.store, frame, body);
       return false;
     }},
    {0x42, 0x36,
     [](StreamProcessor& p, Bytes frame, std::size_t body) {
       handle_death(*p.store, frame, body);
       return false;
     }},
    {0x23, 0x36,
     [](StreamProcessor& p, Bytes frame, std::size_t body) {
       if (body < frame.size() && frame[body] == 0x00) p.store->check_zone_change();
       return false;
     }},
};

template <std::size_t N>
bool run_code_handlers(const CodeEntry (&table)[N], StreamProcessor& processor, Bytes frame,
                       const FrameHeader& header) {
  bool taken = false;
  for (const CodeEntry& entry : table) {
    if (entry.first == header.first && entry.second == header.second) {
      taken = entry.handle(processor, frame, header.body) || taken;
    }
  }
  return taken;
}

}  // namespace

void handle_game_frame(StreamProcessor& processor, std::span<const std::uint8_t> frame) {
  if (frame.size() < 3) return;
  const std::optional<FrameHeader> header = frame_header(frame);

  // Any of these taking the frame keeps it away from the over-time decoder.
  bool taken = parse_damage_frame(processor, frame, true, false);
  if (header) taken = run_code_handlers(kBeforeNameScan, processor, frame, *header) || taken;
  taken = scan_frame_names(*processor.store, frame) || taken;
  if (header) taken = run_code_handlers(kAfterNameScan, processor, frame, *header) || taken;
  if (taken) return;
  if (header && header->first == 0x05 && header->second == 0x38) {
    handle_over_time(processor, frame, header->body);
  }
}

}  // namespace korvane::decode
