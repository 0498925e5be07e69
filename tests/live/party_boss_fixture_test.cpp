// The checked-in boss-fight log is what its builder makes, and it replays to the store the
// goldens of the meter, the details and the fight records are computed from.
//
// KV_UPDATE_GOLDEN=1 rewrites the log and its dump; review the diff.
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/replay_clock.h"
#include "decode/damage_sequence.h"
#include "i18n/lookup.h"
#include "live/packet_log_replay.h"
#include "support/party_boss_log.h"
#include "support/store_dump.h"
#include "support/temp_dir.h"

namespace korvane::testing {
namespace {

std::string golden(const std::filesystem::path& path, const std::string& actual) {
  if (std::getenv("KV_UPDATE_GOLDEN") != nullptr) write_file(path, actual);
  return read_file(path);
}

TEST(PartyBossLog, IsBuiltFromTheFrameBuilders) {
  EXPECT_EQ(party_boss_log_text(), golden(party_boss_log_path(), party_boss_log_text()));
}

TEST(PartyBossLog, ReplaysToTheKnownStore) {
  auto store = store::new_data_storage();
  i18n::SkillNames skills;
  i18n::NpcTable npcs;
  i18n::load_name_tables(skills, npcs, replay_resources_path(), "en");
  const std::uint64_t base = decode::new_damage_event().sequence;
  const live::ReplayResult result =
      live::replay_packet_log(party_boss_log_path(), replay_resources_path(), store, skills, npcs);
  EXPECT_EQ(result.error, std::nullopt);
  EXPECT_EQ(result.last_time_ms, kBossFightEndMs);
  const std::string dump = with_relative_sequences(dump_store(*store), base);
  EXPECT_EQ(dump, golden(party_boss_log_path().replace_extension(".dump"), dump));
  EXPECT_EQ(base::replay_clock(), std::nullopt);
}

}  // namespace
}  // namespace korvane::testing
