// The whole decoding chain over arbitrary bytes with a real store: the accumulator fed in
// pieces (as live capture does) and process_stream_chunk on the whole input (as a replay of a
// logged payload does). The first byte picks the piece size and the processor's switches.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/replay_clock.h"
#include "decode/packet_accumulator.h"
#include "decode/stream_chunk.h"
#include "decode/stream_processor.h"
#include "i18n/lookup.h"
#include "store/data_storage.h"

namespace {

using namespace korvane;

const i18n::SkillNames& skill_names() {
  static const i18n::SkillNames skills = [] {
    i18n::SkillNames table;
    i18n::load_skill_names(table, R"({"11020000": "Fuzz Strike", "12340000": "Fuzz Burst",
                                      "99745942": "Fuzz Placeholder"})");
    return table;
  }();
  return skills;
}

const i18n::NpcTable& npc_table() {
  static const i18n::NpcTable npcs = [] {
    i18n::NpcTable table;
    i18n::load_npc_table(table, R"({"100": {"name": "Fuzz Boss", "isBoss": true}})");
    return table;
  }();
  return npcs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t switches = data[0];
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);
  // 1..64 bytes per piece; 0 feeds the whole input at once.
  const std::size_t piece = (switches & 0x3F) == 0 ? bytes.size() : (switches & 0x3F);

  base::ReplayClockScope clock(1'000'000);
  auto store = store::new_data_storage();
  decode::StreamProcessor processor =
      decode::new_stream_processor(store, skill_names(), npc_table());
  processor.dot_skill_ids = {11'020'000 / 100, 110'200, 123'400};
  if (switches & 0x40) processor.packet_time = 2'000'000;

  decode::PacketAccumulator accumulator;
  for (std::size_t from = 0; from < bytes.size(); from += piece) {
    const std::size_t count = std::min(piece, bytes.size() - from);
    decode::accumulator_feed(accumulator, bytes.subspan(from, count), processor);
    clock.set(1'000'000 + static_cast<std::int64_t>(from));
  }
  if (switches & 0x80) {
    decode::StreamProcessor replay =
        decode::new_stream_processor(store, skill_names(), npc_table());
    decode::process_stream_chunk(replay, bytes);
  }
  return 0;
}
