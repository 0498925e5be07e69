#include "decode/damage_records.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "decode/byte_cursor.h"
#include "decode/damage_batch.h"
#include "decode/detail/byte_search.h"
#include "decode/detail/record_cursor.h"
#include "i18n/skill_codes.h"
#include "store/damage_event.h"

namespace korvane::decode {
namespace {

using Bytes = std::span<const std::uint8_t>;
using detail::RecordCursor;

// Damage records whose skill is this placeholder take the skill a bundle announced.
constexpr std::uint32_t kHintedSkill = 99'745'942;
constexpr std::size_t kSignatureBytes = 64;
constexpr std::uint32_t kMaxHitCount = 25;
constexpr std::uint32_t kMinPart = 50;

// The two bytes x 00 with x in 01..07 that close a record's variable part.
bool small_marker_at(const RecordCursor& c) {
  std::uint8_t x = 0;
  std::uint8_t zero = 0;
  return c.peek(1, zero) && zero == 0x00 && c.peek(0, x) && x >= 0x01 && x <= 0x07;
}

bool damage_code_at(Bytes bytes, std::size_t p) {
  return p + 1 < bytes.size() && bytes[p] == 0x04 && bytes[p + 1] == 0x38;
}

// One multi-hit part; absent when a marker or the next record starts there.
bool read_part(RecordCursor& c, std::uint32_t& part) {
  if (small_marker_at(c) || c.next_is(0x04, 0x38)) return false;
  return c.varint31(part);
}

std::array<bool, 5> specialisation_flags(std::uint32_t skill) {
  std::array<bool, 5> flags{};
  if ((skill >= 30'000'000 && skill <= 30'999'999) || skill % 10'000 < 10) return flags;
  for (std::uint32_t t = (skill % 10'000) / 10; t != 0; t /= 10) {
    const std::uint32_t digit = t % 10;
    if (digit < 1 || digit > 5) return {};
    flags[digit - 1] = true;
  }
  return flags;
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
  // From the record list's 04 38 (embedded) or the frame's start to the frame's end.
  Bytes bytes;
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
  // The resolved damage and the value pair's second value (damage or hit count).
  std::int64_t damage;
  std::int64_t s;
  std::optional<std::int32_t> noted_value;
  std::uint32_t hits;
  Parts parts;
  std::uint32_t extra_value = 0;
};

// The hit count; a value of 26 or more may be followed by the real one.
std::uint32_t read_hit_count(RecordCursor& c) {
  if (c.at_end() || small_marker_at(c)) return 0;
  const std::uint8_t* start = c.position();
  std::uint32_t hits = 0;
  if (!c.varint31(hits)) return 0;
  if (hits <= kMaxHitCount) return hits;
  if (small_marker_at(c)) return 0;
  std::uint32_t second = 0;
  if (!c.varint(second)) return 0;
  // A second count needing bit 31 is passed over and ignored.
  if ((second & 0x8000'0000u) != 0) return 0;
  if (second <= kMaxHitCount) return second;
  c.move_to(start);
  return 0;
}

Parts read_parts(RecordCursor& c, std::uint32_t hits, std::int64_t damage) {
  Parts parts;
  if (hits < 1 || c.at_end()) return parts;
  const std::int64_t cap = std::max<std::int64_t>(500'000, damage);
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

// Reads one record at the cursor (after the code or a separator) into a fresh r, setting every
// field without an initial value before it returns true; false when the bytes are no record.
// Every read up to the value pair must succeed, so the first that cannot be made ends the
// record; after it only fields that may be absent are read. Only the known-entity tests reach
// the store.
bool read_record(const store::DataStorage& store, RecordCursor& c, RecordFields& r) {
  std::uint32_t target = 0;
  if (!c.varint31(target)) return false;
  r.target = static_cast<std::int32_t>(target);
  if (!store.is_known_low_entity_id(r.target)) return false;

  if (!c.varint31(r.type) || (r.type & 0x0C) != 4) return false;
  const std::uint32_t nibble = r.type & 0x0F;

  std::uint32_t unread = 0;
  if (!c.varint31(unread)) return false;
  std::uint32_t actor = 0;
  if (!c.varint31(actor)) return false;
  r.actor = static_cast<std::int32_t>(actor);
  if (!store.is_known_low_entity_id(r.actor)) return false;

  if (!c.le32(r.skill)) return false;
  if (r.skill >= 3'000'000 && r.skill <= 3'099'999) {
    r.skill = r.skill * 10 + 1;
  } else if (r.skill == 0 || r.skill > 299'999'999) {
    return false;
  }
  if (r.skill >= 1'000'000 && r.skill <= 9'999'999) return false;
  if (!c.skip(1) || c.at_end()) return false;

  if (!c.varint31(r.kind)) return false;
  const bool crit_kind = (r.kind & 0xFF) == 3;

  std::size_t gap = 8;
  if (nibble != 4) {
    gap = nibble == 5 ? 12 : nibble == 6 ? 10 : 14;
    std::uint8_t flags = 0;
    if (c.peek(0, flags)) {
      if (flags & 0x02) r.hit_flags.push_back(store::hit_code::kParry);
      if (flags & 0x04) r.hit_flags.push_back(store::hit_code::kPerfect);
      if (flags & 0x08) r.hit_flags.push_back(store::hit_code::kDouble);
      if (flags & 0x20) r.hit_flags.push_back(store::hit_code::kSmite);
      if (flags & 0x40) r.hit_flags.push_back(store::hit_code::kPowershard);
    }
    std::uint8_t side = 0;
    if (c.peek(2, side)) {
      if (side == 0x02) r.hit_flags.push_back(store::hit_code::kFrontal);
      if (side == 0x01) r.hit_flags.push_back(store::hit_code::kBack);
    }
  }
  if (crit_kind) r.hit_flags.push_back(store::hit_code::kCrit);
  if (!c.skip(gap) || c.at_end()) return false;

  // The value pair: D and S, where S is the damage, or D the damage and S the hit count.
  std::uint32_t x = 0;
  if (!c.varint31(x)) return false;
  const std::uint8_t* y_start = c.position();
  std::uint32_t y = 0;
  if (!c.varint31(y)) return false;
  r.damage = y;
  r.s = y;
  bool resolve = true;
  std::uint32_t d = x;
  const std::uint8_t* s_start = y_start;
  if (x == 0) {
    d = y;
    s_start = c.position();
    std::uint32_t next = 0;
    if (c.varint31(next)) {
      r.s = next;
    } else {
      resolve = false;
    }
  }
  if (resolve) {
    if (d >= 1'000 && d <= 99'999'999 && crit_kind && nibble == 6 && r.s <= kMaxHitCount &&
        d <= 5'000'000) {
      r.damage = d;
      c.move_to(s_start);
    } else {
      r.damage = r.s;
      if (d >= 1'000 && d <= 200'000) r.noted_value = static_cast<std::int32_t>(d);
    }
  }

  if ((r.type & 0x30) == 0x30) {
    std::uint32_t passed_over = 0;
    c.varint31(passed_over);
  }

  r.hits = read_hit_count(c);
  if (r.damage > 99'999'999) return false;
  r.parts = read_parts(c, r.hits, r.damage);

  if (c.next_is(0x03, 0x00)) {
    c.skip(2);
    std::uint32_t value = 0;
    if (c.varint(value) && value >= 1 && value <= 9'999'999) r.extra_value = value;
  }
  return true;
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
  if (!r.parts.rejected && r.type == 0x36) {
    if (r.hits >= 2 && count == 1) {
      count = r.hits;
      sum = static_cast<std::int64_t>(r.parts.first) * r.hits;
    }
    const std::int64_t h = r.parts.first;
    if (count > 0 && r.parts.all_equal && r.s / 10 == h && r.s - count * h <= h) out.damage = h;
  }
  const std::int64_t deduction = (count > 0 && sum > 0 && sum < out.damage) ? sum : 0;

  out.skill = r.skill;
  out.raw_skill = r.skill;
  if (processor.skill_hint_set != 0 && r.skill == kHintedSkill &&
      r.actor == processor.hint_entity && r.hits >= 2 && sum > 0 && r.s > sum) {
    out.skill = processor.hint_skill;
    out.raw_skill = out.skill;
    out.damage = r.s - sum;
    processor.clear_skill_hint();
  } else {
    out.damage -= deduction;
    out.skill = processor.skill_codes.canonical(processor.skill_names, r.skill);
  }

  if (strict) {
    const std::uint32_t kind_byte = r.kind & 0xFF;
    if (r.actor == r.target || kind_byte < 1 || kind_byte > 3 || out.damage <= 0 ||
        !processor.skill_codes.is_known(processor.skill_names, out.skill)) {
      return false;
    }
  }
  return true;
}

// Hands an accepted record to the store: a self-heal when the actor hit itself, else a
// damage event.
void build_record(const RecordContext& ctx, const RecordFields& r, const Accepted& a) {
  store::DataStorage& store = *ctx.processor.store;
  if (r.actor == r.target) {
    // The store must have every earlier event before it is asked about the actor.
    flush_damage_events(ctx.processor);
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

// One record at p (after the code or a separator). False stops the frame; on true p is
// where the next record may start.
[[gnu::always_inline]] inline bool take_record(const RecordContext& ctx, std::size_t& p) {
  RecordCursor c(ctx.bytes, p);
  RecordFields fields;
  if (!read_record(*ctx.processor.store, c, fields)) return false;
  p = static_cast<std::size_t>(c.position() - ctx.bytes.data());
  Accepted accepted;
  if (!classify_record(ctx.processor, fields, ctx.strict, accepted)) return false;
  build_record(ctx, fields, accepted);
  return true;
}

// The records from p on, each after the first behind a 01 00 separator. One function holds the
// loop and the record it reads; both callers share it.
[[gnu::noinline]] bool take_records(StreamProcessor& processor, Bytes bytes, std::size_t p,
                                    bool strict, FrameHex& hex) {
  const RecordContext ctx{processor, bytes, strict, hex};
  bool taken = false;
  while (p < bytes.size()) {
    if (p + 1 < bytes.size() && bytes[p] == 0x01 && bytes[p + 1] == 0x00) {
      p += 2;
    } else if (taken) {
      return true;
    }
    if (!take_record(ctx, p)) return taken;
    taken = true;
  }
  return taken;
}

// Records inside a frame of another code: every 04 38 pair not seen before is tried as the
// start of a strict record list, read in place. Kept out of parse_damage_frame, whose damage
// frames need none of its registers.
[[gnu::noinline]] bool scan_embedded_records(StreamProcessor& processor, Bytes frame) {
  FrameHex hex(processor.frame_region, frame, true);
  bool found = false;
  const std::size_t n = frame.size();
  if (n < 2) return false;
  // Every l with l + 1 < n is tried, its 04 found with memchr.
  std::size_t l = detail::find_byte(frame, 0, n - 1, 0x04);
  while (l + 1 < n) {
    if (!damage_code_at(frame, l)) {
      l = detail::find_byte(frame, l + 1, n - 1, 0x04);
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

}  // namespace

bool parse_damage_frame(StreamProcessor& processor, std::span<const std::uint8_t> frame,
                        bool scan_embedded, bool strict) {
  std::uint32_t length = 0;
  const std::size_t k = varint_at(frame.data(), frame.size(), length);
  if (k == 0) return false;
  return parse_damage_frame_after_length(processor, frame, k, scan_embedded, strict);
}

bool parse_damage_frame_after_length(StreamProcessor& processor,
                                     std::span<const std::uint8_t> frame, std::size_t k,
                                     bool scan_embedded, bool strict) {
  if (k + 1 >= frame.size()) return false;
  if (damage_code_at(frame, k)) {
    FrameHex hex(processor.frame_region, frame, false);
    return take_records(processor, frame, k + 2, strict, hex);
  }
  if (scan_embedded && frame.size() >= 6) return scan_embedded_records(processor, frame);
  return false;
}

}  // namespace korvane::decode
