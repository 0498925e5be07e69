#include "evidence/salvage_records.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "decode/entity_bounds.h"
#include "decode/spawn_codes.h"
#include "wire/byte_readers.h"

namespace korvane::evidence {
namespace {

constexpr std::size_t kDamageSpan = 160;
constexpr std::size_t kFallbackSpan = 512;
constexpr std::size_t kMinSpan = 16;
constexpr std::size_t kMaxSpan = 4'096;
using decode::is_spawn_code;
using decode::kMaxEntity;
using decode::kMinEntity;

struct Span {
  std::size_t start;
  std::size_t end;
};

bool high(std::uint8_t byte) {
  return (byte & 0x80) != 0;
}

// Where the record at i ends: the end of the frame that the varint just before i announces,
// when that is plausible, else 512 bytes on.
std::size_t spawn_record_end(ByteView b, std::size_t i) {
  const std::size_t n = b.size();
  const std::size_t fallback = std::min(i + kFallbackSpan, n);
  const auto accepted = [&](std::size_t candidate) {
    return i + kMinSpan <= candidate && candidate <= n && candidate - i <= kMaxSpan;
  };
  // The frame's varint ends at i: three bytes, or two, or (below) one.
  std::optional<std::size_t> candidate;
  if (const std::optional<std::uint32_t> three = wire::varint_ending_at(b, i, 3)) {
    if (*three >= 4) candidate = (i - 3) + *three - 3;
  } else if (const std::optional<std::uint32_t> two = wire::varint_ending_at(b, i, 2)) {
    if (*two >= 4) candidate = (i - 2) + *two - 3;
  } else if (high(b[i - 2])) {
    // The two bytes before i both continue a varint that starts further back.
    return fallback;
  }
  if (candidate && accepted(*candidate)) return *candidate;
  if (const std::optional<std::uint32_t> one = wire::varint_ending_at(b, i, 1); one && *one >= 4) {
    const std::size_t frame_end = (i - 1) + *one;
    if (frame_end >= 3 && accepted(frame_end - 3)) return frame_end - 3;
  }
  return fallback;
}

// The span ends before the next damage record that starts inside it.
std::size_t cut_at_damage_record(ByteView b, std::size_t i, std::size_t end) {
  for (std::size_t k = i + 2; k + 1 <= end && k + 1 < b.size(); ++k) {
    if (b[k] == 0x04 && b[k + 1] == 0x38) return k;
  }
  return end;
}

}  // namespace

std::vector<Bytes> salvage_records(ByteView b, bool context) {
  const std::size_t n = b.size();
  std::vector<Span> spans;
  for (std::size_t i = 2; i + 1 < n; ++i) {
    if (b[i] == 0x04 && b[i + 1] == 0x38) {
      if (!context) spans.push_back({i, std::min(i + kDamageSpan, n)});
      continue;
    }
    if (b[i + 1] != 0x36 || !is_spawn_code(b[i]) || b[i - 1] == 0) continue;
    const std::optional<wire::Varint> entity = wire::read_varint(b, i + 2);
    if (!entity || entity->value < kMinEntity || entity->value > kMaxEntity) continue;
    const std::size_t end = spawn_record_end(b, i);
    spans.push_back({i, cut_at_damage_record(b, i, end)});
  }
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& c) {
    return a.start != c.start ? a.start < c.start : a.end < c.end;
  });
  std::vector<Span> merged;
  for (const Span& span : spans) {
    if (!merged.empty() && span.start < merged.back().end) {
      merged.back().end = std::max(merged.back().end, span.end);
    } else {
      merged.push_back(span);
    }
  }
  std::vector<Bytes> frames;
  for (const Span& span : merged) {
    if (std::optional<Bytes> frame = salvage_frame(b.subspan(span.start, span.end - span.start))) {
      frames.push_back(std::move(*frame));
    }
  }
  return frames;
}

}  // namespace korvane::evidence
