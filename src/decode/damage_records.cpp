#include "decode/damage_records.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "decode/damage_batch.h"
#include "decode/frame_context.h"
#include "i18n/skill_codes.h"
#include "store/damage_event.h"
#include "wire/byte_cursor.h"
#include "wire/byte_search.h"

namespace korvane::decode {

using wire::ByteCursor;
using wire::fits_31_bits;

namespace {

using Bytes = std::span<const std::uint8_t>;

// Damage records whose skill is this placeholder take the skill a bundle announced.
constexpr std::uint32_t kHintedSkill = 99'745'942;
constexpr std::size_t kSignatureBytes = 64;
constexpr std::uint32_t kMaxHitCount = 25;
constexpr std::uint32_t kMinPart = 50;
constexpr std::int64_t kMinPartCap = 500'000;
constexpr std::int64_t kMaxRecordDamage = 99'999'999;
// A first value in this range is an actor value the store notes.
constexpr std::uint32_t kMinNotedValue = 1'000;
constexpr std::uint32_t kMaxNotedValue = 200'000;
// A critical hit of type nibble 6 carries its damage first when it lies in this range.
constexpr std::uint32_t kMinLeadingDamage = 1'000;
constexpr std::uint32_t kMaxLeadingDamage = 5'000'000;
constexpr std::uint32_t kMaxExtraValue = 9'999'999;
// The multi-hit record type whose equal parts may stand for the damage.
constexpr std::uint32_t kMultiHitType = 0x36;
constexpr std::uint8_t kCritKind = 3;

// The two bytes x 00 with x in 01..07 that close a record's variable part.
bool small_marker_at(const ByteCursor& c) {
  const std::optional<std::uint8_t> x = c.peek(0);
  return c.peek(1) == std::uint8_t{0x00} && x >= std::uint8_t{0x01} && x <= std::uint8_t{0x07};
}

// One multi-hit part; false when a marker or the next record starts there.
bool read_part(ByteCursor& c, std::uint32_t& part) {
  if (small_marker_at(c) || c.next_is(0x04, 0x38)) return false;
  return c.try_varint31(part);
}

// The decimal digits of the skill's last four (but the lowest) name the flags it sets; a digit
// outside 1..5 sets none.
store::SpecFlags specialisation_flags(std::uint32_t skill) {
  if (i18n::is_gem_skill(skill) || skill % 10'000 < 10) return {};
  std::uint8_t bits = 0;
  for (std::uint32_t digits = (skill % 10'000) / 10; digits != 0; digits /= 10) {
    const std::uint32_t digit = digits % 10;
    if (digit < 1 || digit > 5) return {};
    bits = static_cast<std::uint8_t>(bits | 1u << (digit - 1));
  }
  return store::SpecFlags::from_bits(bits);
}

// The frame's bytes for its events' text, kept once and only when an event needs them: the
// copy of the region the frame lies in when the processor has one, else a copy of the frame.
// An embedded record is seen as a frame of its own behind the two-byte length FF 01, its
// text from the record list on.
class FrameHex {
 public:
  FrameHex(FrameRegion& region, Bytes frame, bool embedded)
      : region_(region), frame_(frame), embedded_(embedded) {}

  // The record list the next events come from starts `offset` bytes into the frame.
  void list_at(std::size_t offset) { list_offset_ = offset; }

  // Keeps the bytes for the frame's events when not yet kept: the one step that may throw.
  void keep() {
    if (bytes_ != nullptr) return;
    if (region_.holds(frame_)) {
      bytes_ = &region_.kept();
      start_ = region_.offset_of(frame_);
    } else {
      own_ = std::make_shared<const std::vector<std::uint8_t>>(frame_.begin(), frame_.end());
      bytes_ = &own_;
    }
  }
  // An event's text, once the bytes are kept.
  void fill(store::FrameText& text) const {
    text.frame = *bytes_;
    text.offset = start_ + list_offset_;
    text.embedded = embedded_;
    text.end = start_ + frame_.size();
  }

 private:
  FrameRegion& region_;
  Bytes frame_;
  // The region's copy or own_, once made.
  const std::shared_ptr<const std::vector<std::uint8_t>>* bytes_ = nullptr;
  std::shared_ptr<const std::vector<std::uint8_t>> own_;
  std::size_t start_ = 0;
  std::size_t list_offset_ = 0;
  bool embedded_;
};

struct RecordContext {
  StreamProcessor& processor;
  bool strict;
  FrameHex& hex;
};

// The multi-hit parts after the hit count.
struct Parts {
  std::uint32_t count = 0;
  std::int64_t sum = 0;
  std::uint32_t first = 0;
  bool all_equal = true;
  bool rejected = false;
};

// A record's fields as read, before the skill hint and the strict test apply. read_record
// sets the fields without an initial value before it takes a record; they are left unset
// here because zeroing the whole record for every hit costs more than reading it.
struct RecordFields {
  std::int32_t target;
  std::int32_t actor;
  std::uint32_t type;
  std::uint32_t skill;
  std::uint32_t kind;
  store::HitFlags hit_flags;
  // The resolved damage, and the value pair's second value: the damage, or the hit count
  // when the first value is the damage.
  std::int64_t damage;
  std::int64_t pair_second;
  std::optional<std::int32_t> noted_value;
  std::uint32_t hits;
  Parts parts;
  std::uint32_t extra_value = 0;
};

// The hit count; a value of 26 or more may be followed by the real one.
std::uint32_t read_hit_count(ByteCursor& c) {
  if (c.at_end() || small_marker_at(c)) return 0;
  const std::size_t start = c.position();
  std::uint32_t hits = 0;
  if (!c.try_varint31(hits)) return 0;
  if (hits <= kMaxHitCount) return hits;
  if (small_marker_at(c)) return 0;
  std::uint32_t second = 0;
  if (!c.try_varint(second)) return 0;
  // A second count needing bit 31 is passed over and ignored.
  if (!fits_31_bits(second)) return 0;
  if (second <= kMaxHitCount) return second;
  c.move_to(start);
  return 0;
}

Parts read_parts(ByteCursor& c, std::uint32_t hits, std::int64_t damage) {
  Parts parts;
  if (hits < 1 || c.at_end()) return parts;
  const std::int64_t cap = std::max(kMinPartCap, damage);
  auto in_range = [cap](std::uint32_t part) { return part >= kMinPart && part <= cap; };
  std::uint32_t first = 0;
  if (!read_part(c, first) || !in_range(first)) return parts;
  parts.first = first;
  parts.count = 1;
  parts.sum = first;
  while (parts.count < hits && !c.at_end()) {
    std::uint32_t part = 0;
    if (!read_part(c, part)) break;
    if (!in_range(part)) {
      parts.sum = 0;
      parts.rejected = true;
      break;
    }
    ++parts.count;
    parts.sum += part;
    parts.all_equal = parts.all_equal && part == parts.first;
  }
  return parts;
}

// The hit-type codes of the flags byte and the side byte two on (record types 5..7).
void read_hit_flags(const ByteCursor& c, store::HitFlags& hit_flags) {
  if (const std::optional<std::uint8_t> flags = c.peek(0)) {
    if (*flags & 0x02) hit_flags.push_back(store::hit_code::kParry);
    if (*flags & 0x04) hit_flags.push_back(store::hit_code::kPerfect);
    if (*flags & 0x08) hit_flags.push_back(store::hit_code::kDouble);
    if (*flags & 0x20) hit_flags.push_back(store::hit_code::kSmite);
    if (*flags & 0x40) hit_flags.push_back(store::hit_code::kPowershard);
  }
  if (const std::optional<std::uint8_t> side = c.peek(2)) {
    if (*side == 0x02) hit_flags.push_back(store::hit_code::kFrontal);
    if (*side == 0x01) hit_flags.push_back(store::hit_code::kBack);
  }
}

// The bytes between the kind and the value pair, by the type's low nibble.
std::size_t gap_after_kind(std::uint32_t type_nibble) {
  switch (type_nibble) {
    case 4:
      return 8;
    case 5:
      return 12;
    case 6:
      return 10;
    default:
      return 14;
  }
}

// Reads one record at the cursor (after the code or a separator) into a fresh r, setting every
// field without an initial value before it returns true; false when the bytes are no record.
// Every read up to the value pair must succeed, so the first that cannot be made ends the
// record; after it only fields that may be absent are read. Only the known-entity tests reach
// the store.
[[gnu::always_inline]] inline bool read_record(const store::DataStorage& store, ByteCursor& c,
                                               RecordFields& r) {
  std::uint32_t target = 0;
  if (!c.varint31(target)) return false;
  r.target = static_cast<std::int32_t>(target);
  if (!store.is_known_low_entity_id(r.target)) return false;

  if (!c.varint31(r.type) || (r.type & 0x0C) != 4) return false;
  const std::uint32_t type_nibble = r.type & 0x0F;

  std::uint32_t unread = 0;
  if (!c.varint31(unread)) return false;
  std::uint32_t actor = 0;
  if (!c.varint31(actor)) return false;
  r.actor = static_cast<std::int32_t>(actor);
  if (!store.is_known_low_entity_id(r.actor)) return false;

  if (!c.le32(r.skill)) return false;
  if (i18n::is_short_form_skill(r.skill)) {
    r.skill = i18n::long_form_of_short_skill(r.skill);
  } else if (!i18n::in_skill_range(r.skill)) {
    return false;
  }
  if (i18n::is_monster_skill(r.skill)) return false;
  if (!c.skip(1) || c.at_end()) return false;

  if (!c.varint31(r.kind)) return false;
  const bool crit_kind = (r.kind & 0xFF) == kCritKind;

  if (type_nibble != 4) read_hit_flags(c, r.hit_flags);
  if (crit_kind) r.hit_flags.push_back(store::hit_code::kCrit);
  if (!c.skip(gap_after_kind(type_nibble)) || c.at_end()) return false;

  // The value pair: its first value and its second, where the second is the damage, or the
  // first the damage and the second the hit count. A first value of 0 is padding: the pair
  // is the two values after it.
  std::uint32_t pair_first = 0;
  if (!c.varint31(pair_first)) return false;
  const std::size_t after_first = c.position();
  std::uint32_t pair_next = 0;
  if (!c.varint31(pair_next)) return false;
  r.damage = pair_next;
  r.pair_second = pair_next;
  bool resolve = true;
  std::size_t second_start = after_first;
  if (pair_first == 0) {
    pair_first = pair_next;
    second_start = c.position();
    std::uint32_t second = 0;
    if (c.try_varint31(second)) {
      r.pair_second = second;
    } else {
      resolve = false;
    }
  }
  if (resolve) {
    const bool damage_leads = pair_first >= kMinLeadingDamage && crit_kind && type_nibble == 6 &&
                              r.pair_second <= kMaxHitCount && pair_first <= kMaxLeadingDamage;
    if (damage_leads) {
      // The second value is the hit count, read again as such.
      r.damage = pair_first;
      c.move_to(second_start);
    } else {
      r.damage = r.pair_second;
      if (pair_first >= kMinNotedValue && pair_first <= kMaxNotedValue) {
        r.noted_value = static_cast<std::int32_t>(pair_first);
      }
    }
  }

  std::uint32_t passed_over = 0;
  if ((r.type & 0x30) == 0x30) c.try_varint31(passed_over);

  r.hits = read_hit_count(c);
  if (r.damage > kMaxRecordDamage) return false;
  r.parts = read_parts(c, r.hits, r.damage);

  if (c.next_is(0x03, 0x00)) {
    c.skip(2);
    std::uint32_t value = 0;
    if (c.try_varint(value) && value >= 1 && value <= kMaxExtraValue) r.extra_value = value;
  }
  return true;
}

// A multi-hit record whose equal parts add up to its second value (a tenth of it, give or take
// one part) was given with its damage counted once per part: its damage is one part.
bool equal_parts_give_damage(const RecordFields& r, std::uint32_t count) {
  const std::int64_t part = r.parts.first;
  return count > 0 && r.parts.all_equal && r.pair_second / 10 == part &&
         r.pair_second - count * part <= part;
}

// A record read and accepted, ready for the store.
struct Accepted {
  std::int64_t damage = 0;
  std::uint32_t skill = 0;
  // The code the specialisation flags come from.
  std::uint32_t raw_skill = 0;
  // The multi-hit parts as counted, a lone part of an 0x36 record standing for all hits.
  std::uint32_t count = 0;
  std::int64_t sum = 0;
};

// Applies the multi-hit rules, the bundle's skill hint (taken by the first record that fits
// it) and, when strict, the real-hit test, into out (at its defaults). False when the record
// is refused.
bool classify_record(StreamProcessor& processor, const RecordFields& r, bool strict,
                     Accepted& out) {
  out.damage = r.damage;
  std::uint32_t& count = out.count;
  std::int64_t& sum = out.sum;
  count = r.parts.count;
  sum = r.parts.sum;
  if (!r.parts.rejected && r.type == kMultiHitType) {
    // One part standing for all hits.
    if (r.hits >= 2 && count == 1) {
      count = r.hits;
      sum = static_cast<std::int64_t>(r.parts.first) * r.hits;
    }
    if (equal_parts_give_damage(r, count)) out.damage = r.parts.first;
  }
  const std::int64_t deduction = (count > 0 && sum > 0 && sum < out.damage) ? sum : 0;

  out.skill = r.skill;
  out.raw_skill = r.skill;
  if (processor.skill_hint_set != 0 && r.skill == kHintedSkill &&
      r.actor == processor.hint_entity && r.hits >= 2 && sum > 0 && r.pair_second > sum) {
    out.skill = processor.hint_skill;
    out.raw_skill = out.skill;
    out.damage = r.pair_second - sum;
    processor.clear_skill_hint();
  } else {
    out.damage -= deduction;
    out.skill =
        detail::decoder_state(processor).skill_codes.canonical(processor.skill_names, r.skill);
  }

  if (strict) {
    const std::uint32_t kind_byte = r.kind & 0xFF;
    if (r.actor == r.target || kind_byte < 1 || kind_byte > 3 || out.damage <= 0 ||
        !detail::decoder_state(processor).skill_codes.is_known(processor.skill_names, out.skill)) {
      return false;
    }
  }
  return true;
}

// Hands an accepted record to the store: a self-heal when the actor hit itself, else a
// damage event.
void build_record(const RecordContext& ctx, const RecordFields& r, const Accepted& a) {
  if (r.actor == r.target) {
    // The store is asked about the actor once it has every earlier event.
    store::DataStorage& store = FrameContext(ctx.processor).store();
    if (r.noted_value) store.note_actor_value(r.actor, *r.noted_value);
    if (a.damage > 1 && store.is_player(r.actor)) store.add_heal(r.actor, a.skill, a.damage, false);
    return;
  }
  // The one step that may throw comes before the event exists, so that none is left half made.
  ctx.hex.keep();
  store::DamageEvent& event = begin_damage_event(ctx.processor, r.noted_value);
  event.actor_id = r.actor;
  event.target_id = r.target;
  event.damage = static_cast<std::int32_t>(a.damage);
  event.skill_code = a.skill;
  event.hit_kind = r.kind;
  event.specs = specialisation_flags(a.raw_skill);
  event.hit_flags = r.hit_flags;
  event.multi_hit_count = a.count;
  event.multi_hit_damage = static_cast<std::uint32_t>(a.sum);
  event.extra_value = r.extra_value;
  ctx.hex.fill(event.frame_hex);
  end_damage_event(ctx.processor);
}

// One record at the cursor (after the code or a separator). False stops the frame; on true
// the cursor is where the next record may start.
[[gnu::always_inline]] inline bool take_record(const RecordContext& ctx, ByteCursor& c) {
  RecordFields fields;
  // The known-id tests read the store as it is: the waiting events never change which low ids
  // it knows.
  if (!read_record(*ctx.processor.store, c, fields)) return false;
  Accepted accepted;
  if (!classify_record(ctx.processor, fields, ctx.strict, accepted)) return false;
  build_record(ctx, fields, accepted);
  return true;
}

// The records from p on, each after the first behind a 01 00 separator. One function holds the
// loop and the record it reads; both callers share it.
[[gnu::noinline]] bool take_records(StreamProcessor& processor, Bytes bytes, std::size_t p,
                                    bool strict, FrameHex& hex) {
  const RecordContext ctx{processor, strict, hex};
  ByteCursor list(bytes, p);
  bool taken = false;
  while (!list.at_end()) {
    if (list.next_is(0x01, 0x00)) {
      list.skip(2);
    } else if (taken) {
      return true;
    }
    // A record that is refused leaves the list where it was.
    ByteCursor record = list;
    if (!take_record(ctx, record)) return taken;
    list = record;
    taken = true;
  }
  return taken;
}

// Records inside a frame of another code: every 04 38 pair not seen before is tried as the
// start of a strict record list, read in place. Kept out of parse_damage_frame, whose damage
// frames need none of its registers.
[[gnu::noinline]] bool scan_embedded_records(StreamProcessor& processor, Bytes frame) {
  FrameHex hex(detail::decoder_state(processor).frame_region, frame, true);
  bool found = false;
  const std::size_t n = frame.size();
  if (n < 2) return false;
  // Every l with l + 1 < n is tried, its 04 found with memchr.
  std::size_t l = wire::find_byte(frame, 0, n - 1, 0x04);
  while (l + 1 < n) {
    if (!ByteCursor(frame, l).next_is(0x04, 0x38)) {
      l = wire::find_byte(frame, l + 1, n - 1, 0x04);
      continue;
    }
    const Bytes signature = frame.subspan(l, std::min(frame.size() - l, kSignatureBytes));
    if (processor.seen_signatures.contains(signature)) {
      ++l;
      continue;
    }
    hex.list_at(l);
    if (!take_records(processor, frame.subspan(l), 2, true, hex)) {
      ++l;
      continue;
    }
    processor.seen_signatures.remember(signature, processor.signature_limit);
    found = true;
    l += 2;
  }
  return found;
}

// The records of a frame whose length varint ends at after_length.
[[gnu::always_inline]] inline bool parse_after_length(StreamProcessor& processor, Bytes frame,
                                                      std::size_t after_length, bool scan_embedded,
                                                      bool strict) {
  // The code and at least one byte after it.
  const ByteCursor code(frame, after_length);
  if (code.remaining() < 2) return false;
  if (code.next_is(0x04, 0x38)) {
    FrameHex hex(detail::decoder_state(processor).frame_region, frame, false);
    return take_records(processor, frame, after_length + 2, strict, hex);
  }
  if (scan_embedded && frame.size() >= 6) return scan_embedded_records(processor, frame);
  return false;
}

}  // namespace

bool parse_damage_frame(StreamProcessor& processor, std::span<const std::uint8_t> frame,
                        bool scan_embedded, bool strict) {
  ByteCursor length(frame);
  if (!length.varint()) return false;
  return parse_after_length(processor, frame, length.position(), scan_embedded, strict);
}

bool damage_record(FrameContext& context, std::span<const std::uint8_t> frame,
                   std::size_t after_length) {
  return parse_after_length(context.processor(), frame, after_length, true, false);
}

}  // namespace korvane::decode
