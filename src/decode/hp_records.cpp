#include "decode/hp_records.h"

#include <optional>

#include "decode/byte_readers.h"
#include "decode/detail/byte_search.h"
#include "decode/entity_bounds.h"
#include "store/data_storage.h"

namespace korvane::decode {
namespace {

constexpr std::uint32_t kMaxHp = 100'000'000;
// 02 01 00, the HP value, 00 00 00 00.
constexpr std::size_t kRecordTail = 11;

}  // namespace

void scan_hp_records(store::DataStorage& store, std::span<const std::uint8_t> chunk) {
  const std::size_t n = chunk.size();
  if (n < 2) return;
  std::size_t i = 0;
  while (i + 1 < n) {
    if (chunk[i] != 0x8D) {
      i = detail::find_byte(chunk, i + 1, n - 1, 0x8D);
      continue;
    }
    const std::optional<Varint> entity = read_varint(chunk, i + 1);
    const std::size_t r = entity ? i + 1 + entity->length : 0;
    if (!entity || entity->value < kMinEntity || entity->value > kMaxEntity ||
        r + kRecordTail > n || chunk[r] != 0x02 || chunk[r + 1] != 0x01 || chunk[r + 2] != 0x00 ||
        read_le32(chunk, r + 7) != 0) {
      ++i;
      continue;
    }
    const std::uint32_t hp = read_le32(chunk, r + 3);
    if (hp <= kMaxHp) {
      store.update_hp(static_cast<std::int32_t>(entity->value), static_cast<std::int32_t>(hp));
    }
    i = r + kRecordTail;
  }
}

}  // namespace korvane::decode
