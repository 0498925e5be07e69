#include "decode/frame_name_scan.h"

#include <algorithm>
#include <array>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/unicode_text.h"
#include "decode/detail/pattern_scans.h"
#include "decode/entity_bounds.h"
#include "decode/name_readers.h"
#include "decode/name_records.h"
#include "decode/spawn_codes.h"
#include "store/data_storage.h"
#include "wire/byte_cursor.h"
#include "wire/byte_readers.h"
#include "wire/byte_search.h"

namespace korvane::decode {

using wire::ByteCursor;
using wire::find_varint_before;
using wire::read_varint;
using wire::Varint;

namespace {

using Bytes = std::span<const std::uint8_t>;

// How far after its entity varint a pass-1 name may start.
constexpr std::size_t kContextReach = 64;
// Pattern 2 looks this far after its entity for the name.
constexpr std::size_t kPattern2Reach = 500;
// Pattern 3 looks this far after its code for the end marker.
constexpr std::size_t kPattern3Reach = 130;

// The length bytes at start as text; none when they run past the frame.
std::optional<std::string_view> text_at(Bytes frame, std::size_t start, std::size_t length) {
  return ByteCursor(frame, start).text(length);
}

// The normalised name of raw bytes that are valid UTF-8.
std::optional<std::string> normalized_utf8(std::optional<std::string_view> raw) {
  if (!raw || !base::is_valid_utf8(*raw)) return std::nullopt;
  return normalize_name(*raw);
}

// Valid UTF-8 that starts with a name character and normalises to more than one byte.
std::optional<std::string> candidate_name(Bytes frame, std::size_t start, std::size_t length) {
  const std::optional<std::string_view> raw = text_at(frame, start, length);
  if (!raw) return std::nullopt;
  const std::optional<std::vector<char32_t>> chars = base::decode_utf8(*raw);
  if (!chars || chars->empty() || !is_name_char(chars->front())) return std::nullopt;
  std::optional<std::string> name = normalize_name(*raw);
  if (!name || name->size() <= 1) return std::nullopt;
  return name;
}

// 06 00 36 or 0E 00 36.
bool is_end_marker(Bytes frame, std::size_t p) {
  const ByteCursor c(frame, p);
  return c.next_is(0x06, 0x00, 0x36) || c.next_is(0x0E, 0x00, 0x36);
}

bool in_marked_range(const std::optional<Varint>& v) {
  return v && is_entity_id(v->value);
}

// The position of the first byte F0..FF at or after from, or the end; eight bytes a step.
std::size_t find_tag_byte(Bytes frame, std::size_t from) {
  const std::size_t n = frame.size();
  std::size_t i = from;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, frame.data() + i, 8);
    // Bit 7 of each byte survives only where bits 7..4 of that byte are all set.
    if ((w & (w << 1) & (w << 2) & (w << 3) & 0x8080'8080'8080'8080ull) != 0) break;
  }
  ByteCursor rest(frame, i);
  while (rest.peek().value_or(0xF0) < 0xF0) rest.skip(1);
  return rest.position();
}

constexpr std::uint64_t kOnes = 0x0101'0101'0101'0101ull;
constexpr std::uint64_t kHighs = 0x8080'8080'8080'8080ull;

bool has_byte(std::uint64_t w, std::uint8_t byte) {
  const std::uint64_t x = w ^ (kOnes * byte);
  return ((x - kOnes) & ~x & kHighs) != 0;
}

bool is_marked_second(std::uint8_t byte) {
  return byte == 0x07 || byte == 0x1D || byte == 0x4C;
}

// The first position at or after from holding 07, 1D or 4C (the second byte of every pass-3
// pattern), or the end; eight bytes a step.
std::size_t find_marked_second(Bytes frame, std::size_t from) {
  const std::size_t n = frame.size();
  std::size_t i = from;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, frame.data() + i, 8);
    if (has_byte(w, 0x07) || has_byte(w, 0x1D) || has_byte(w, 0x4C)) break;
  }
  ByteCursor rest(frame, i);
  while (rest.peek() && !is_marked_second(*rest.peek())) rest.skip(1);
  return rest.position();
}

// Pass 1: a name record (07, length, name) shortly after an entity introduced by 36. The
// entity holds until the next 36 that is not a spawn code; a 07 only counts within 64 bytes
// after it.
bool scan_context_names(store::DataStorage& store, Bytes frame) {
  const std::size_t n = frame.size();
  bool has_entity = false;
  std::int32_t entity = 0;
  std::size_t entity_end = 0;
  std::size_t i = 0;
  while (true) {
    const std::size_t next = wire::find_byte(frame, i, frame.size(), 0x36);
    if (has_entity) {
      const std::size_t to = std::min(next, entity_end + kContextReach + 1);
      for (std::size_t j = wire::find_byte(frame, std::max(i, entity_end), frame.size(), 0x07);
           j < to; j = wire::find_byte(frame, j + 1, frame.size(), 0x07)) {
        ByteCursor record(frame, j + 1);
        const std::optional<std::uint8_t> length = record.u8();
        if (!length) break;
        if (*length < 1 || *length > kMaxFrameNameLength) continue;
        if (!normalized_utf8(record.text(*length))) continue;
        if (apply_name_record(store, frame, entity, j + 2, *length)) return true;
      }
    }
    if (next >= n) return false;
    const bool spawn_code = is_spawn_code(ByteCursor(frame, next).behind(1).value_or(0));
    if (!spawn_code) {
      const std::optional<Varint> v = read_varint(frame, next + 1);
      has_entity = v && v->value >= kMinEntity;
      if (has_entity) {
        entity = static_cast<std::int32_t>(v->value);
        entity_end = next + 1 + v->length;
      }
    }
    i = next + 1;
  }
}

struct TaggedName {
  std::int32_t entity = 0;
  std::string name;
  std::size_t raw_length = 0;
};

// The entity varint (100..99 999) that ends exactly at end, the lowest start first.
std::optional<std::int32_t> tagged_entity(Bytes frame, std::size_t end) {
  for (std::size_t s = end >= 8 ? end - 8 : 0; s < end; ++s) {
    const std::optional<Varint> v = read_varint(frame, s);
    if (v && v->length == end - s && v->value >= kMinEntity && v->value <= kMaxNamedEntity) {
      return static_cast<std::int32_t>(v->value);
    }
  }
  return std::nullopt;
}

// Pass 2: names tagged by a byte F0..FF followed by A3 or 03, right after their entity.
bool scan_tagged_names(store::DataStorage& store, Bytes frame) {
  const std::size_t n = frame.size();
  std::vector<TaggedName> found;
  std::size_t i = 0;
  while ((i = find_tag_byte(frame, i)) + 2 < n) {
    ByteCursor tag(frame, i + 1);
    const std::optional<std::uint8_t> second = tag.u8();
    if (second != 0xA3 && second != 0x03) {
      ++i;
      continue;
    }
    const std::optional<std::int32_t> entity = tagged_entity(frame, i);
    const std::size_t length = tag.u8().value_or(0);
    const std::optional<std::string_view> raw = tag.text(length);
    if (!entity || length < 1 || length > kMaxFrameNameLength || !raw) {
      ++i;
      continue;
    }
    std::optional<std::string> name = normalized_utf8(raw);
    if (name) {
      // The longest name per entity wins, the first on a tie.
      auto known = std::find_if(found.begin(), found.end(),
                                [&](const TaggedName& t) { return t.entity == *entity; });
      if (known == found.end()) {
        found.push_back({*entity, std::move(*name), length});
      } else if (known->raw_length < length) {
        known->name = std::move(*name);
        known->raw_length = length;
      }
    }
    i += 3 + length;
  }

  bool applied = false;
  for (TaggedName& tagged : found) {
    if (store.get_nickname(tagged.entity)) continue;
    if (base::is_cjk_name(tagged.name) || found.size() > 1 || store.is_in_combat(tagged.entity)) {
      store.set_nickname_from_packet(tagged.entity, std::move(tagged.name));
      applied = true;
    } else {
      store.park_pending_nickname(tagged.entity, std::move(tagged.name));
    }
  }
  return applied;
}

// Pattern 2 of pass 3: 0F 1D 37, an entity, then 00 00 and a name before the end marker.
bool marked_name_after_entity(store::DataStorage& store, Bytes frame, std::size_t i) {
  const std::size_t n = frame.size();
  if (!ByteCursor(frame, i).next_is(0x0F, 0x1D, 0x37)) return false;
  const std::optional<Varint> v = read_varint(frame, i + 3);
  if (!in_marked_range(v)) return false;
  const std::size_t q = i + 3 + v->length;
  const std::size_t limit = std::min(n, q + kPattern2Reach);
  for (std::size_t p = q; p + 3 < limit; ++p) {
    ByteCursor c(frame, p);
    if (c.next_is(0x00, 0x00)) {
      c.skip(2);
      const std::size_t length = c.u8().value_or(0);
      if (length >= 2 && length <= kMaxFrameNameLength) {
        if (std::optional<std::string> name = candidate_name(frame, p + 3, length)) {
          store.set_nickname_from_packet(static_cast<std::int32_t>(v->value), std::move(*name));
          return true;
        }
      }
    } else if (is_end_marker(frame, p)) {
      return false;
    }
  }
  return false;
}

// Pattern 3 of pass 3: 04 4C or 00 4C, an entity, then a name right before the end marker.
// Returns the position after the marker when a name was applied.
std::optional<std::size_t> marked_name_before_end(store::DataStorage& store, Bytes frame,
                                                  std::size_t i) {
  const std::size_t n = frame.size();
  const ByteCursor code(frame, i);
  if (!code.next_is(0x04, 0x4C) && !code.next_is(0x00, 0x4C)) return std::nullopt;
  const std::optional<Varint> v = read_varint(frame, i + 2);
  if (!in_marked_range(v)) return std::nullopt;
  const std::size_t q = i + 2 + v->length;
  const std::size_t limit = std::min(i + kPattern3Reach, n - 2);
  std::size_t p = q;
  while (p < limit && !is_end_marker(frame, p)) ++p;
  if (p >= limit) return std::nullopt;
  for (std::size_t length = 2; length <= kMaxFrameNameLength; ++length) {
    // The length byte at p - length - 1 must lie after i + 2.
    if (p < i + 2 + length + 2) break;
    const std::size_t length_pos = p - length - 1;
    if (ByteCursor(frame, length_pos).peek() != length) continue;
    std::optional<std::string> name = candidate_name(frame, p - length, length);
    if (!name) continue;
    // Two names in a row: the earlier one is the entity's.
    if (std::optional<std::string> earlier =
            find_name_ending_at(frame.data(), n, length_pos, q, kMaxFrameNameLength)) {
      name = std::move(earlier);
    }
    store.set_nickname_from_packet(static_cast<std::int32_t>(v->value), std::move(*name));
    return p + 1;
  }
  return std::nullopt;
}

// Pattern 1 of pass 3: E0 or E2, 07, then a name whose entity ends right before the E0/E2.
// Returns the position after the name (and what trails it) when a name was applied.
std::optional<std::size_t> marked_name_after_tag(store::DataStorage& store, Bytes frame,
                                                 std::size_t i) {
  const std::size_t n = frame.size();
  ByteCursor tag(frame, i);
  if (!tag.next_is(0xE0, 0x07) && !tag.next_is(0xE2, 0x07)) return std::nullopt;
  tag.skip(2);
  const std::size_t length = tag.u8().value_or(0);
  const std::size_t end = i + 3 + length;
  if (length < 2 || length > kMaxFrameNameLength || end > n) return std::nullopt;
  std::optional<std::string> name = candidate_name(frame, i + 3, length);
  if (!name) return std::nullopt;
  const std::optional<std::uint32_t> entity =
      find_varint_before(frame, i, 0, kMinEntity, kMaxEntity, false);
  if (!entity) return std::nullopt;
  store.set_nickname_from_packet(static_cast<std::int32_t>(*entity), std::move(*name));
  // A zero byte and a second name may trail it.
  ByteCursor after(frame, end);
  if (after.peek() == std::uint8_t{0x00}) after.skip(1);
  const std::size_t next = after.position();
  if (const std::optional<std::uint8_t> trailing = after.u8()) {
    if (*trailing >= 1 && *trailing <= kMaxFrameNameLength) {
      const std::optional<std::string_view> text = after.text(*trailing);
      if (text && base::is_valid_utf8(*text)) return after.position();
    }
  }
  return next;
}

// Pass 3: names marked by fixed byte patterns.
bool scan_marked_names(store::DataStorage& store, Bytes frame) {
  const std::size_t n = frame.size();
  bool applied = false;
  std::size_t i = 0;
  bool after_tagged_name = false;
  while (i + 2 < n) {
    // Every pattern has 07, 1D or 4C as its second byte.
    const std::size_t second = find_marked_second(frame, i + 1);
    if (second + 1 >= n) break;
    if (second - 1 != i) {
      i = second - 1;
      after_tagged_name = false;
    }
    if (!after_tagged_name) {
      if (const std::optional<std::size_t> next = marked_name_after_tag(store, frame, i)) {
        applied = true;
        i = *next;
        after_tagged_name = true;
        continue;
      }
    }
    after_tagged_name = false;
    if (marked_name_after_entity(store, frame, i)) {
      applied = true;
      ++i;
      continue;
    }
    if (const std::optional<std::size_t> next = marked_name_before_end(store, frame, i)) {
      applied = true;
      i = *next;
      continue;
    }
    ++i;
  }
  return applied;
}

// What each pass needs somewhere in the frame before it can find a name: most frames (damage
// records above all) have none of it, and one look at the frame rules a pass out.
namespace need {
constexpr std::uint8_t kContextCode = 0x01;  // 36 (pass 1)
constexpr std::uint8_t kNameRecord = 0x02;   // 07 (pass 1)
constexpr std::uint8_t kTagPair = 0x04;      // F0..FF, then A3 or 03 (pass 2)
constexpr std::uint8_t kMarkedPair = 0x08;   // E0 or E2, 07; 0F 1D; 04 or 00, 4C (pass 3)
}  // namespace need
// detail::name_needs_wide gives the same bits.

// Byte classes of the pairs: a pair is met when the class of its first byte shares a bit with
// the class of its second.
constexpr std::uint8_t kTagFirst = 0x01;   // F0..FF, then A3 or 03
constexpr std::uint8_t kE0First = 0x02;    // E0 or E2, then 07
constexpr std::uint8_t kFFirst = 0x04;     // 0F, then 1D
constexpr std::uint8_t kZeroFirst = 0x08;  // 04 or 00, then 4C

struct ByteClasses {
  std::array<std::uint8_t, 256> single{};  // need bits met by the byte alone
  std::array<std::uint8_t, 256> first{};
  std::array<std::uint8_t, 256> second{};
};

constexpr ByteClasses kClasses = [] {
  ByteClasses c;
  c.single[0x36] = need::kContextCode;
  c.single[0x07] = need::kNameRecord;
  for (std::size_t b = 0xF0; b <= 0xFF; ++b) c.first[b] = kTagFirst;
  c.first[0xE0] = c.first[0xE2] = kE0First;
  c.first[0x0F] = kFFirst;
  c.first[0x04] = c.first[0x00] = kZeroFirst;
  c.second[0xA3] = c.second[0x03] = kTagFirst;
  c.second[0x07] = kE0First;
  c.second[0x1D] = kFFirst;
  c.second[0x4C] = kZeroFirst;
  return c;
}();

// The needs met at position k: the byte alone, and the pair it ends (k > 0).
// The needs met at position k of the frame (a cursor at its start): the byte alone, and the
// pair it ends (k > 0).
[[gnu::always_inline]] inline std::uint8_t needs_at(const ByteCursor& frame, std::size_t k) {
  const std::uint8_t byte = frame.peek(k).value_or(0);
  std::uint8_t present = kClasses.single[byte];
  if (k == 0) return present;
  const std::uint8_t pair = kClasses.first[frame.peek(k - 1).value_or(0)] & kClasses.second[byte];
  if (pair & kTagFirst) present |= need::kTagPair;
  if (pair & ~kTagFirst) present |= need::kMarkedPair;
  return present;
}

std::uint8_t needs_present_bytewise(Bytes frame) {
  std::uint8_t present = 0;
  const ByteCursor bytes(frame);
  for (std::size_t k = 0; k < frame.size(); ++k) present |= needs_at(bytes, k);
  return present;
}

// Every need is met only at a 36 or at a byte that is the second of a pair (07, A3, 03, 1D,
// 4C; a 07 also alone), and frames hold few of them: sixteen bytes a step find them, and only
// they and their pairs are looked at. The last step may overlap the one before.
std::uint8_t needs_present_narrow(Bytes frame) {
#if defined(__SSE2__)
  const std::size_t n = frame.size();
  if (n < 16) return needs_present_bytewise(frame);
  std::uint8_t present = 0;
  const ByteCursor bytes(frame);
  for (std::size_t i = 0;; i += 16) {
    if (i + 16 > n) i = n - 16;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frame.data() + i));
    const auto eq = [v](std::uint8_t byte) {
      return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(byte)));
    };
    // 03 and 07 are the two bytes that give 07 with bit 2 set.
    const __m128i three_or_seven =
        _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(0x04)), _mm_set1_epi8(0x07));
    const __m128i candidates =
        _mm_or_si128(_mm_or_si128(three_or_seven, eq(0xA3)),
                     _mm_or_si128(_mm_or_si128(eq(0x1D), eq(0x4C)), eq(0x36)));
    for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(candidates)); mask != 0;
         mask &= mask - 1) {
      present |= needs_at(bytes, i + static_cast<std::size_t>(__builtin_ctz(mask)));
    }
    if (i + 16 == n) break;
  }
  return present;
#else
  return needs_present_bytewise(frame);
#endif
}

}  // namespace

namespace {
namespace pass {
constexpr std::uint8_t kContext = 0x01;
constexpr std::uint8_t kTagged = 0x02;
constexpr std::uint8_t kMarked = 0x04;
}  // namespace pass
}  // namespace

std::uint8_t detail::name_needs_narrow(std::span<const std::uint8_t> bytes) {
  return needs_present_narrow(bytes);
}

std::uint8_t frame_name_passes(std::span<const std::uint8_t> frame) {
  const std::uint8_t present =
      detail::wide_scans_available() ? detail::name_needs_wide(frame) : needs_present_narrow(frame);
  const auto has = [present](std::uint8_t needed) { return (present & needed) == needed; };
  std::uint8_t passes = 0;
  if (has(need::kContextCode | need::kNameRecord)) passes |= pass::kContext;
  if (has(need::kTagPair)) passes |= pass::kTagged;
  if (has(need::kMarkedPair)) passes |= pass::kMarked;
  return passes;
}

bool scan_frame_names(store::DataStorage& store, std::span<const std::uint8_t> frame,
                      std::uint8_t passes) {
  if ((passes & pass::kContext) && scan_context_names(store, frame)) return true;
  if ((passes & pass::kTagged) && scan_tagged_names(store, frame)) return true;
  return (passes & pass::kMarked) && scan_marked_names(store, frame);
}

bool scan_frame_names(store::DataStorage& store, std::span<const std::uint8_t> frame) {
  return scan_frame_names(store, frame, frame_name_passes(frame));
}

}  // namespace korvane::decode
