#include "decode/hp_records.h"

#include <array>
#include <optional>

#include "decode/byte_cursor.h"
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
  // The readings go to the store together, a few dozen under one lock, in the order found.
  std::array<store::HpUpdate, 32> found;
  std::size_t count = 0;
  std::size_t i = 0;
  while (i + 1 < n) {
    if (chunk[i] != 0x8D) {
      i = detail::find_byte(chunk, i + 1, n - 1, 0x8D);
      continue;
    }
    ByteCursor c(chunk, i + 1);
    const std::optional<std::uint32_t> entity = c.varint();
    const bool tail =
        c.remaining() >= kRecordTail && c.u8() == 0x02 && c.u8() == 0x01 && c.u8() == 0x00;
    const std::optional<std::uint32_t> hp = c.le32();
    if (!tail || *entity < kMinEntity || *entity > kMaxEntity || c.le32() != 0u) {
      ++i;
      continue;
    }
    if (*hp <= kMaxHp) {
      found[count++] = {static_cast<std::int32_t>(*entity), static_cast<std::int32_t>(*hp)};
      if (count == found.size()) {
        store.update_hps(found);
        count = 0;
      }
    }
    i = c.position();
  }
  store.update_hps(std::span(found).first(count));
}

}  // namespace korvane::decode
