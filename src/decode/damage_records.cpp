#include "decode/damage_records.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "decode/byte_readers.h"
#include "decode/damage_sequence.h"
#include "i18n/skill_codes.h"
#include "store/damage_event.h"

namespace korvane::decode {
namespace {

using Bytes = std::span<const std::uint8_t>;

// Damage records whose skill is this placeholder take the skill a bundle announced.
constexpr std::uint32_t kHintedSkill = 99'745'942;
constexpr std::size_t kSignatureBytes = 64;
constexpr std::uint32_t kMaxHitCount = 25;
constexpr std::uint32_t kMinPart = 50;

// A varint of the record layout: complete inside the bytes, and a five-byte one must fit in
// 31 bits.
std::optional<Varint> field_at(Bytes bytes, std::size_t p) {
  std::optional<Varint> field = read_varint(bytes, p);
  if (field && field->length == 5 && (bytes[p + 4] & 0x08) != 0) return std::nullopt;
  return field;
}

// The two bytes x 00 with x in 01..07 that close a record's variable part.
bool small_marker_at(Bytes bytes, std::size_t p) {
  return p + 1 < bytes.size() && bytes[p] >= 0x01 && bytes[p] <= 0x07 && bytes[p + 1] == 0x00;
}

bool damage_code_at(Bytes bytes, std::size_t p) {
  return p + 1 < bytes.size() && bytes[p] == 0x04 && bytes[p + 1] == 0x38;
}

// One multi-hit part at p; absent when a marker or the next record starts there.
std::optional<std::uint32_t> read_part(Bytes bytes, std::size_t& p) {
  if (small_marker_at(bytes, p) || damage_code_at(bytes, p)) return std::nullopt;
  std::optional<Varint> part = field_at(bytes, p);
  if (!part) return std::nullopt;
  p += part->length;
  return part->value;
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

// The frame's bytes for its events' text, copied once and only when an event needs them. An
// embedded record is seen as a frame of its own behind the two-byte length FF 01, its text
// from the record list on.
class FrameHex {
 public:
  explicit FrameHex(Bytes frame) : frame_(frame) {}

  store::FrameText text(std::size_t offset, bool embedded) {
    if (!bytes_)
      bytes_ = std::make_shared<const std::vector<std::uint8_t>>(frame_.begin(), frame_.end());
    return store::FrameText{bytes_, offset, embedded};
  }

 private:
  Bytes frame_;
  std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
};

struct RecordContext {
  StreamProcessor& processor;
  // From the record list's 04 38 (embedded) or the frame's start to the frame's end.
  Bytes bytes;
  bool strict;
  FrameHex& hex;
  std::size_t hex_offset;
  bool embedded;
};

// One record at p (after the code or a separator). False stops the frame; on true p is
// where the next record may start.
bool take_record(RecordContext& ctx, std::size_t& p) {
  store::DataStorage& store = *ctx.processor.store;
  const Bytes bytes = ctx.bytes;
  const std::size_t n = bytes.size();

  auto read = [&](std::uint32_t& out) {
    const std::optional<Varint> field = field_at(bytes, p);
    if (!field) return false;
    out = field->value;
    p += field->length;
    return true;
  };

  std::uint32_t target_value = 0;
  if (!read(target_value)) return false;
  const auto target = static_cast<std::int32_t>(target_value);
  if (!store.is_known_low_entity_id(target)) return false;

  std::uint32_t type = 0;
  if (!read(type) || (type & 0x0C) != 4) return false;
  const std::uint32_t nibble = type & 0x0F;

  std::uint32_t skipped = 0;
  if (!read(skipped)) return false;

  std::uint32_t actor_value = 0;
  if (!read(actor_value)) return false;
  const auto actor = static_cast<std::int32_t>(actor_value);
  if (!store.is_known_low_entity_id(actor) || n - p < 4) return false;

  std::uint32_t skill = read_le32(bytes, p);
  if (skill >= 3'000'000 && skill <= 3'099'999) {
    skill = skill * 10 + 1;
  } else if (skill == 0 || skill > 299'999'999) {
    return false;
  }
  if (skill >= 1'000'000 && skill <= 9'999'999) return false;
  p += 4;
  if (p < n) ++p;
  if (p >= n) return false;

  std::uint32_t kind = 0;
  if (!read(kind)) return false;
  const bool crit_kind = (kind & 0xFF) == 3;

  store::HitFlags hit_flags;
  std::size_t gap = 8;
  if (nibble != 4) {
    gap = nibble == 5 ? 12 : nibble == 6 ? 10 : 14;
    if (p < n) {
      const std::uint8_t flags = bytes[p];
      if (flags & 0x02) hit_flags.push_back(store::hit_code::kParry);
      if (flags & 0x04) hit_flags.push_back(store::hit_code::kPerfect);
      if (flags & 0x08) hit_flags.push_back(store::hit_code::kDouble);
      if (flags & 0x20) hit_flags.push_back(store::hit_code::kSmite);
      if (flags & 0x40) hit_flags.push_back(store::hit_code::kPowershard);
    }
    if (p + 2 < n) {
      if (bytes[p + 2] == 0x02) hit_flags.push_back(store::hit_code::kFrontal);
      if (bytes[p + 2] == 0x01) hit_flags.push_back(store::hit_code::kBack);
    }
  }
  if (crit_kind) hit_flags.push_back(store::hit_code::kCrit);
  p += gap;
  if (p >= n) return false;

  // The value pair: D and S, where S is the damage, or D the damage and S the hit count.
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  if (!read(x)) return false;
  const std::size_t y_start = p;
  if (!read(y)) return false;
  std::int64_t damage = y;
  std::int64_t s = y;
  std::optional<std::int32_t> noted_value;
  bool resolve = true;
  std::uint32_t d = x;
  std::size_t s_start = y_start;
  if (x == 0) {
    d = y;
    s_start = p;
    std::uint32_t next = 0;
    if (read(next)) {
      s = next;
    } else {
      resolve = false;
    }
  }
  if (resolve) {
    if (d >= 1'000 && d <= 99'999'999 && crit_kind && nibble == 6 && s <= kMaxHitCount &&
        d <= 5'000'000) {
      damage = d;
      p = s_start;
    } else {
      damage = s;
      if (d >= 1'000 && d <= 200'000) noted_value = static_cast<std::int32_t>(d);
    }
  }

  if ((type & 0x30) == 0x30) {
    if (const std::optional<Varint> field = field_at(bytes, p)) p += field->length;
  }

  // Hit count; a value of 26 or more may be followed by the real one.
  std::uint32_t hits = 0;
  if (p < n && !small_marker_at(bytes, p)) {
    const std::size_t h_start = p;
    if (read(hits) && hits > kMaxHitCount) {
      if (small_marker_at(bytes, p)) {
        hits = 0;
      } else if (const std::optional<std::uint32_t> second = next_varint(bytes, p); !second) {
        hits = 0;
      } else if (*second <= kMaxHitCount) {
        hits = *second;
      } else {
        hits = 0;
        p = h_start;
      }
    }
  }

  if (damage > 99'999'999) return false;

  // Multi-hit parts.
  std::uint32_t count = 0;
  std::int64_t sum = 0;
  std::uint32_t first_part = 0;
  bool all_equal = true;
  bool part_rejected = false;
  if (hits >= 1 && p < n) {
    const std::int64_t cap = std::max<std::int64_t>(500'000, damage);
    auto in_range = [cap](std::uint32_t part) { return part >= kMinPart && part <= cap; };
    const std::optional<std::uint32_t> first = read_part(bytes, p);
    if (first && in_range(*first)) {
      first_part = *first;
      count = 1;
      sum = *first;
      while (count < hits && p < n) {
        const std::optional<std::uint32_t> part = read_part(bytes, p);
        if (!part) break;
        if (!in_range(*part)) {
          sum = 0;
          part_rejected = true;
          break;
        }
        ++count;
        sum += *part;
        all_equal = all_equal && *part == first_part;
      }
    }
  }
  if (!part_rejected && type == 0x36) {
    if (hits >= 2 && count == 1) {
      count = hits;
      sum = static_cast<std::int64_t>(first_part) * hits;
    }
    const std::int64_t h = first_part;
    if (count > 0 && all_equal && s / 10 == h && s - count * h <= h) damage = h;
  }
  const std::int64_t deduction = (count > 0 && sum > 0 && sum < damage) ? sum : 0;

  StreamProcessor& processor = ctx.processor;
  std::uint32_t raw_skill = skill;
  if (processor.skill_hint_set != 0 && skill == kHintedSkill && actor == processor.hint_entity &&
      hits >= 2 && sum > 0 && s > sum) {
    skill = processor.hint_skill;
    raw_skill = skill;
    damage = s - sum;
    processor.clear_skill_hint();
  } else {
    damage -= deduction;
    skill = i18n::canonical_skill_code(processor.skill_names, skill);
  }
  const std::array<bool, 5> specs = specialisation_flags(raw_skill);

  std::uint32_t extra_value = 0;
  if (p + 1 < n && bytes[p] == 0x03 && bytes[p + 1] == 0x00) {
    p += 2;
    const std::optional<std::uint32_t> value = next_varint(bytes, p);
    if (value && *value >= 1 && *value <= 9'999'999) extra_value = *value;
  }

  if (ctx.strict) {
    const std::uint32_t kind_byte = kind & 0xFF;
    if (actor == target || kind_byte < 1 || kind_byte > 3 || damage <= 0 ||
        !i18n::is_known_skill_code(processor.skill_names, skill)) {
      return false;
    }
  }

  // Taken: only now does anything of the record reach the store.
  if (noted_value) store.note_actor_value(actor, *noted_value);
  if (actor == target) {
    if (damage > 1 && store.is_player(actor)) store.add_heal(actor, skill, damage, false);
    return true;
  }
  store::DamageEvent event = new_damage_event(processor.packet_time);
  event.actor_id = actor;
  event.target_id = target;
  event.damage = static_cast<std::int32_t>(damage);
  event.skill_code = skill;
  event.hit_kind = kind;
  event.specs = specs;
  event.hit_flags = hit_flags;
  event.multi_hit_count = count;
  event.multi_hit_damage = static_cast<std::uint32_t>(sum);
  event.extra_value = extra_value;
  event.frame_hex = ctx.hex.text(ctx.hex_offset, ctx.embedded);
  store.ingest_damage_event(std::move(event));
  return true;
}

// The records from p on, each after the first behind a 01 00 separator.
bool take_records(RecordContext ctx, std::size_t p) {
  const Bytes bytes = ctx.bytes;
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
// start of a strict record list, read in place.
bool scan_embedded_records(StreamProcessor& processor, Bytes frame) {
  FrameHex hex(frame);
  bool found = false;
  std::size_t l = 0;
  while (l + 1 < frame.size()) {
    if (!damage_code_at(frame, l)) {
      ++l;
      continue;
    }
    const Bytes signature = frame.subspan(l, std::min(frame.size() - l, kSignatureBytes));
    if (processor.seen_signatures.contains(signature)) {
      ++l;
      continue;
    }
    if (!take_records({processor, frame.subspan(l), true, hex, l, true}, 2)) {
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
  const std::optional<Varint> length = read_varint(frame, 0);
  if (!length) return false;
  const std::size_t k = length->length;
  if (k + 1 >= frame.size()) return false;
  if (damage_code_at(frame, k)) {
    FrameHex hex(frame);
    return take_records({processor, frame, strict, hex, 0, false}, k + 2);
  }
  if (scan_embedded && frame.size() >= 6) return scan_embedded_records(processor, frame);
  return false;
}

}  // namespace korvane::decode
