// The damage-record decoder and the identity, party and loot scanners over arbitrary bytes,
// with a real store. The first byte picks the decoder's switches and the name position;
// the rest is the frame (or chunk).
#include <cstddef>
#include <cstdint>
#include <span>

#include "decode/damage_records.h"
#include "decode/loot_records.h"
#include "decode/name_records.h"
#include "decode/party_records.h"
#include "decode/player_records.h"
#include "decode/stream_processor.h"
#include "i18n/lookup.h"
#include "store/data_storage.h"

namespace {

using namespace korvane;

const i18n::SkillNames& skill_names() {
  static const i18n::SkillNames skills = [] {
    i18n::SkillNames table;
    i18n::load_skill_names(table, R"({"100": "Fuzz One", "11020000": "Fuzz Strike",
                                      "11020010": "Fuzz Strike Variant"})");
    return table;
  }();
  return skills;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t switches = data[0];
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);

  auto store = store::new_data_storage();
  // Small ids, a known name and an eligible looter let more candidates pass their tests.
  store->remember_low_entity_id(1);
  store->remember_low_entity_id(2);
  store->add_loot_eligible_entity(100);
  store->set_local_name("Ab");

  decode::StreamProcessor processor =
      decode::new_stream_processor(store, skill_names(), i18n::NpcTable{});
  processor.signature_limit = 4;
  if (switches & 0x04) {
    processor.skill_hint_set = 1;
    processor.hint_entity = 100;
    processor.hint_skill = 11'020'000;
  }
  if (switches & 0x08) processor.packet_time = 1'000;

  const bool scan_embedded = (switches & 0x01) != 0;
  const bool strict = (switches & 0x02) != 0;
  decode::parse_damage_frame(processor, bytes, scan_embedded, strict);
  // Again, now with the embedded records remembered.
  decode::parse_damage_frame(processor, bytes, scan_embedded, strict);

  decode::scan_loot_records(*store, bytes);
  decode::scan_character_list(*store, bytes);
  decode::scan_player_records(*store, bytes);
  decode::scan_party_roster(*store, bytes);

  const std::size_t position = switches >> 4;
  decode::apply_name_record(*store, bytes, 100, position, bytes.size() / 2);

  if (processor.seen_signatures.size() > processor.signature_limit) __builtin_trap();
  return 0;
}
