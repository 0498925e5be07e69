#include "history/fight_summary.h"

#include <algorithm>

#include "history/member_jobs.h"
#include "json/json_record.h"

namespace korvane::history {

namespace {
constexpr auto kRequired = json::JsonFieldNeed::Required;
}  // namespace

const json::JsonRecordSpec& json_record_spec(std::type_identity<FightSummary>) {
  using R = FightSummary;
  static constexpr json::JsonFieldSpec kFields[] = {
      json::json_field<&R::id>("id", kRequired),
      json::json_field<&R::boss_name>("bossName", kRequired),
      json::json_field<&R::target_id>("targetId", kRequired),
      json::json_field<&R::start_time_ms>("startTimeMs", kRequired),
      json::json_field<&R::duration_ms>("durationMs", kRequired),
      json::json_field<&R::total_damage>("totalDamage", kRequired),
      json::json_field<&R::jobs>("jobs", kRequired),
      json::json_field<&R::job_ids>("jobIds"),
      json::json_field<&R::is_train>("isTrain"),
      json::json_field<&R::is_live>("isLive"),
      json::json_field<&R::app_version>("appVersion"),
      json::json_field<&R::mob_code>("mobCode"),
      json::json_field<&R::dungeon_id>("dungeonId"),
      json::json_field<&R::member_jobs>("memberJobs"),
  };
  static constexpr json::JsonRecordSpec kSpec{"FightSummary", kFields};
  return kSpec;
}

std::vector<std::string> fight_member_jobs(const records::FightRecord& record) {
  const bool any_identified =
      std::any_of(record.actors.begin(), record.actors.end(),
                  [](const records::DetailsActorSummary& actor) { return actor.dbid != 0; });
  std::vector<std::string> jobs = any_identified ? jobs_of_identified_members(record.actors)
                                                 : jobs_of_named_members(record.actors);
  std::sort(jobs.begin(), jobs.end());  // std::string compares bytes as unsigned
  return jobs;
}

FightSummary fight_summary_of(const records::FightRecord& record) {
  FightSummary summary;
  summary.id = record.id;
  summary.boss_name = record.boss_name;
  summary.target_id = record.target_id;
  summary.start_time_ms = record.start_time_ms;
  summary.duration_ms = record.duration_ms;
  summary.total_damage = record.total_damage;
  summary.jobs = record.jobs;
  summary.job_ids = record.job_ids;
  summary.is_train = record.is_train;
  summary.is_live = false;
  summary.app_version = record.app_version;
  summary.mob_code = record.mob_code;
  summary.dungeon_id = record.dungeon_id;
  summary.member_jobs = fight_member_jobs(record);
  return summary;
}

std::string to_compact_json(const FightSummary& summary) {
  return json::write_json(summary, json::JsonLayout::Compact);
}

std::string to_compact_json(const std::vector<FightSummary>& summaries) {
  return json::write_json(summaries, json::JsonLayout::Compact);
}

json::JsonResult<FightSummary> fight_summary_from_text(std::string_view text) {
  return json::read_json_text<FightSummary>(text);
}

}  // namespace korvane::history
