/*
 * Gives an entity its first packet name; an existing nickname or summon status ends the call
 * before any name byte is read.
 */
#include "decode/name_records.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/unicode_text.h"
#include "decode/name_readers.h"
#include "store/data_storage.h"

namespace korvane::decode {

bool apply_name_record(store::DataStorage& store, std::span<const std::uint8_t> chunk,
                       std::int32_t entity, std::size_t position, std::size_t length) {
  if (store.has_nickname(entity)) return false;
  // Position is compared before the subtraction so it cannot wrap: with 100 bytes and position 95,
  // length 6 exceeds the 5 left.
  if (store.is_summon(entity) || length < 1 || length > kMaxFrameNameLength ||
      position > chunk.size() || chunk.size() - position < length) {
    return false;
  }
  const std::string_view bytes(reinterpret_cast<const char*>(chunk.data() + position), length);
  // Needed because normalize_name would keep the part before a malformed byte.
  if (!base::is_valid_utf8(bytes)) return false;
  std::optional<std::string> name = normalize_name(bytes);
  if (!name) return false;
  store.set_nickname_from_packet(entity, std::move(*name));
  return true;
}

}  // namespace korvane::decode
