#include "decode/hp_records.h"

#include <optional>

#include "decode/entity_bounds.h"
#include "decode/frame_context.h"
#include "store/data_storage.h"
#include "wire/byte_cursor.h"
#include "wire/byte_search.h"

namespace korvane::decode {

using wire::ByteCursor;

namespace {

constexpr std::uint32_t kMaxHp = 100'000'000;
// 02 01 00, the HP value, 00 00 00 00.
constexpr std::size_t kRecordTail = 11;

// The scan itself, made inline both in find_hp_records and in the registry's row below, so the row
// costs no second call.
[[gnu::always_inline]] inline void hp_records_in(std::span<const std::uint8_t> chunk,
                                                 std::vector<store::HpUpdate>& found) {
  const std::size_t n = chunk.size();
  if (n < 2) return;
  // Every record starts at an 8D with at least one byte after it.
  std::size_t i = wire::find_byte(chunk, 0, n - 1, 0x8D);
  while (i + 1 < n) {
    ByteCursor c(chunk, i + 1);
    const std::optional<std::uint32_t> entity = c.varint();
    const bool tail =
        c.remaining() >= kRecordTail && c.u8() == 0x02 && c.u8() == 0x01 && c.u8() == 0x00;
    const std::optional<std::uint32_t> hp = c.le32();
    if (!tail || !is_entity_id(*entity) || c.le32() != 0u) {
      i = wire::find_byte(chunk, i + 1, n - 1, 0x8D);
      continue;
    }
    if (*hp <= kMaxHp) {
      found.push_back({static_cast<std::int32_t>(*entity), static_cast<std::int32_t>(*hp)});
    }
    i = wire::find_byte(chunk, c.position(), n - 1, 0x8D);
  }
}

}  // namespace

void find_hp_records(std::span<const std::uint8_t> chunk, std::vector<store::HpUpdate>& found) {
  hp_records_in(chunk, found);
}

bool hp_scan(FrameContext& context, std::span<const std::uint8_t> chunk, std::size_t) {
  hp_records_in(chunk, context.waiting_hp_updates());
  return false;
}

}  // namespace korvane::decode
