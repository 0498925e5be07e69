/*
 * Produces the rows of the fight list and converts them to and from JSON. A row comes about in two
 * ways: fight_summary_of copies a full record and works out its member jobs, while
 * fight_summary_from_text takes what the text holds and does not run fight_member_jobs.
 */
#include "history/fight_summary.h"

#include <algorithm>

#include "history/member_jobs.h"
#include "json/json_record.h"
#include "records/fight_fields.h"

namespace korvane::history {

const json::JsonRecordSpec& json_record_spec(std::type_identity<FightSummary>) {
  using R = FightSummary;
  using F = records::FightFields<R>;
  // Keys taken from FightFields are bound to this struct through R; "isLive" and "memberJobs" are
  // spelled out here instead.
  static constexpr json::JsonFieldSpec kFields[] = {
      F::id,          F::boss_name,
      F::target_id,   F::start_time_ms,
      F::duration_ms, F::total_damage,
      F::jobs,        F::job_ids,
      F::is_train,    json::json_field<&R::is_live>("isLive"),
      F::app_version, F::mob_code,
      F::dungeon_id,  json::json_field<&R::member_jobs>("memberJobs"),
  };
  static constexpr json::JsonRecordSpec kSpec{"FightSummary", kFields};
  return kSpec;
}

std::vector<std::string> fight_member_jobs(const records::FightRecord& record) {
  // One non-zero dbid switches the whole fight to the identified rule. With dbids 0, 7, 0 and jobs
  // A, B, A the result is just B. The test ignores the job, so if the sole identified actor has an
  // empty job, the result is empty.
  const bool any_identified =
      std::any_of(record.actors.begin(), record.actors.end(),
                  [](const records::DetailsActorSummary& actor) { return actor.dbid != 0; });
  std::vector<std::string> jobs = any_identified ? jobs_of_identified_members(record.actors)
                                                 : jobs_of_named_members(record.actors);
  // Sorting makes the result independent of actor order, so the same group gives equal lists.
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
  // The row carries no actors, so this has to be derived while the record is still at hand.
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
