#include "decode/frame_handlers.h"

#include <array>
#include <optional>

#include "decode/byte_cursor.h"
#include "decode/damage_batch.h"
#include "decode/damage_records.h"
#include "decode/entity_bounds.h"
#include "decode/frame_name_scan.h"
#include "decode/name_records.h"
#include "decode/spawn_records.h"
#include "i18n/skill_code_ranges.h"
#include "logging/logger.h"
#include "store/data_storage.h"

namespace korvane::decode {
namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint32_t kMaxFrameHp = 50'000'000;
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

// The header after a length varint of length_bytes bytes (0: none could be read).
std::optional<FrameHeader> frame_header(Bytes frame, std::size_t length_bytes) {
  if (length_bytes == 0) return std::nullopt;
  ByteCursor c(frame, length_bytes);
  const std::optional<std::uint8_t> first = c.u8();
  const std::optional<std::uint8_t> second = c.u8();
  if (!second) return std::nullopt;
  return FrameHeader{c.position(), *first, *second};
}

// 04 8D: a summon, four unread bytes, its owner, one unread varint, the owner's name.
bool handle_ownership(store::DataStorage& store, Bytes frame, std::size_t body) {
  ByteCursor c(frame, body);
  const std::optional<std::uint32_t> summon = c.varint();
  if (!summon || *summon < kMinEntity) return false;
  c.skip(4);
  const std::optional<std::uint32_t> owner = c.varint();
  if (!owner || *owner < kMinEntity || *owner == *summon) return false;
  if (store.is_confirmed_summon(as_entity(*summon))) {
    store.link_summon(as_entity(*owner), as_entity(*summon));
  }
  c.varint();  // unread
  if (const std::optional<std::uint8_t> length = c.u8()) {
    if (*length >= 1 && *length <= 36 && *length <= c.remaining()) {
      apply_name_record(store, frame, as_entity(*owner), c.position(), *length);
    }
  }
  return true;
}

// 1B 92: entity, one unread varint, maximum HP.
bool handle_max_hp(store::DataStorage& store, Bytes frame, std::size_t body) {
  ByteCursor c(frame, body);
  const std::optional<std::uint32_t> entity = c.varint();
  c.varint();  // unread
  const std::optional<std::uint32_t> hp = c.varint();
  if (!c.ok() || !is_entity_id(*entity) || *hp < 1 || *hp > kMaxFrameHp) return false;
  store.set_max_hp(as_entity(*entity), static_cast<std::int32_t>(*hp));
  return true;
}

// 06 38: one entity of the game's entity list.
void handle_entity_list(store::DataStorage& store, Bytes frame, std::size_t body) {
  ByteCursor c(frame, body);
  if (c.remaining() < 2) return;
  const std::optional<std::uint32_t> entity = c.varint();
  if (!entity || !is_entity_id(*entity)) return;
  store.add_loot_eligible_entity(as_entity(*entity));
}

// 41 36 and 42 36: entity, one unread varint, kill type.
void handle_death(store::DataStorage& store, Bytes frame, std::size_t body) {
  static auto& log = logging::logger_for(kStreamProcessorTarget);
  ByteCursor c(frame, body);
  const std::optional<std::uint32_t> entity = c.varint();
  c.varint();  // unread
  const std::optional<std::uint32_t> kill_type = c.varint();
  if (!c.ok() || *kill_type != kKilledInCombat) return;
  log.trace("Death event: entity {} killed in combat", as_entity(*entity));
  store.mark_killed(as_entity(*entity));
}

// 05 38: damage or healing over time. The chunk's waiting events go to the store before a
// line is written; a tick without one joins them.
void handle_over_time(StreamProcessor& processor, Bytes frame, std::size_t body) {
  static auto& log = logging::logger_for(kStreamProcessorTarget);
  const auto flush_before_log = [&](spdlog::level::level_enum level) {
    if (log.should_log(level)) flush_damage_events(processor);
  };
  ByteCursor c(frame, body);
  const std::optional<std::uint32_t> target = c.varint();
  const std::optional<std::uint8_t> kind = c.u8();
  if (!kind) return;
  const bool heal = *kind == 1 || *kind == 9 || *kind == 11;
  const bool damage = *kind == 2 || *kind == 10;
  if (!heal && !damage) return;
  const std::optional<std::uint32_t> actor = c.varint();
  if (!actor || (damage && *actor == *target)) {
    flush_before_log(spdlog::level::debug);
    log.debug("DOT: bad actor or self-damage");
    return;
  }
  c.varint();  // unread
  const std::optional<std::uint32_t> raw_skill = c.le32();
  if (!raw_skill) return;
  const std::int32_t skill = static_cast<std::int32_t>(*raw_skill) / 100;
  if (skill < 1 || !i18n::in_skill_range(static_cast<std::uint32_t>(skill))) return;
  const std::optional<std::uint32_t> amount = c.varint();
  if (!amount || *amount < 1 || *amount > kMaxOverTimeAmount) return;

  const auto skill_code = static_cast<std::uint32_t>(skill);
  if (heal) {
    queue_heal(processor, as_entity(*actor), skill_code, *amount, *kind == 11);
    return;
  }
  if (!processor.dot_skill_ids.contains(skill_code)) {
    flush_before_log(spdlog::level::trace);
    log.trace("DOT: skill {} not in dot_ids (set size={})", skill_code,
              processor.dot_skill_ids.size());
    return;
  }
  store::DamageEvent& event = begin_damage_event(processor);
  event.actor_id = as_entity(*actor);
  event.target_id = as_entity(*target);
  event.damage = static_cast<std::int32_t>(*amount);
  event.skill_code = skill_code;
  event.is_dot = true;
  end_damage_event(processor);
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
       if (ByteCursor(frame, body).peek() == std::uint8_t{0x00}) p.store->check_zone_change();
       return false;
     }},
};

// Which table has a handler for a frame code, looked up by the code's first byte: no first
// byte has handlers for two different second bytes, so one entry per first byte says it all.
struct HandlerPresence {
  std::uint8_t second = 0;
  bool before = false;
  bool after = false;
};

constexpr std::array<HandlerPresence, 256> kHandlerPresence = [] {
  std::array<HandlerPresence, 256> presence{};
  const auto add = [&presence](const CodeEntry& entry, bool before) {
    HandlerPresence& slot = presence[entry.first];
    // A clash stops the build here: the table would need the second byte as well.
    if ((slot.before || slot.after) && slot.second != entry.second) throw "clashing frame codes";
    slot.second = entry.second;
    (before ? slot.before : slot.after) = true;
  };
  for (const CodeEntry& entry : kBeforeNameScan) add(entry, true);
  for (const CodeEntry& entry : kAfterNameScan) add(entry, false);
  return presence;
}();

HandlerPresence handlers_for(const FrameHeader& header) {
  const HandlerPresence& slot = kHandlerPresence[header.first];
  return slot.second == header.second ? slot : HandlerPresence{};
}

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

// The handlers and the name scan of a frame that has any, after the store has the events
// decoded so far; true when one of them took the frame. Out of line: most frames have none,
// and their path needs none of its registers.
[[gnu::noinline]] bool run_frame_handlers(StreamProcessor& processor, Bytes frame,
                                          const std::optional<FrameHeader>& header,
                                          HandlerPresence handlers, std::uint8_t name_passes) {
  flush_damage_events(processor);
  bool taken = false;
  if (handlers.before) taken = run_code_handlers(kBeforeNameScan, processor, frame, *header);
  if (name_passes != 0) taken = scan_frame_names(*processor.store, frame, name_passes) || taken;
  if (handlers.after) taken = run_code_handlers(kAfterNameScan, processor, frame, *header) || taken;
  return taken;
}

}  // namespace

void handle_game_frame(StreamProcessor& processor, std::span<const std::uint8_t> frame) {
  if (frame.size() < 3) return;
  // The length varint is read once, for the header and the damage records.
  ByteCursor length(frame);
  const std::size_t length_bytes = length.try_varint() ? length.position() : 0;
  const std::optional<FrameHeader> header = frame_header(frame, length_bytes);

  // Any of these taking the frame keeps it away from the over-time decoder.
  bool taken = length_bytes != 0 &&
               parse_damage_frame_after_length(processor, frame, length_bytes, true, false);
  // Past the damage records, the store must have the events decoded so far before a handler
  // or the name scan asks it; frames of no other handler's code and without names skip that.
  const std::uint8_t name_passes = processor.level_may_name ? frame_name_passes(frame) : 0;
  const HandlerPresence handlers = header ? handlers_for(*header) : HandlerPresence{};
  if (name_passes != 0 || handlers.before || handlers.after) {
    taken = run_frame_handlers(processor, frame, header, handlers, name_passes) || taken;
  }
  if (taken) return;
  if (header && header->first == 0x05 && header->second == 0x38) {
    handle_over_time(processor, frame, header->body);
  }
}

}  // namespace korvane::decode
