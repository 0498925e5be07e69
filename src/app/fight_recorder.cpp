/*
 * Turns finished boss fights into saved files and, when the setting allows it, into uploads. A
 * turn first handles the calculator's new fights, then the retries that are due; both routes meet
 * in spawn_auto_upload, which lets a fight through when its id is not yet in in_flight_. The
 * upload task reports success as an event or records the failure for a later turn, and then frees
 * the id. The mutex guards that set alone and is not held during an upload.
 */
#include "app/fight_recorder.h"

#include <utility>

#include "account/upload_schedule.h"
#include "json/json_writer.h"
#include "logging/logger.h"

namespace korvane::app {
namespace {

spdlog::logger& recorder_log() {
  static auto& log = logging::logger_for(kRecorderTarget);
  return log;
}

}  // namespace

FightRecorder::FightRecorder(RecorderServices services) : services_(std::move(services)) {}

// Automatic uploads are opt-in: an unset key or any text other than exactly "true" counts as off.
bool FightRecorder::auto_upload_on() const {
  const std::optional<std::string> value = services_.setting("dpsMeter.autoUpload");
  return value && *value == "true";
}

void FightRecorder::run_turn() {
  if (services_.store_revision() > 0) {
    // A busy calculator gives none, and the turn goes straight on to the retries; a later turn
    // asks again.
    if (auto records = services_.try_snapshot_boss_fights()) {
      for (const records::FightRecord& record : *records) {
        // The fight is already out of the calculator's list; a failed save would lose it
        // without a word.
        if (auto error = services_.save_fight_file(record))
          recorder_log().warn("Could not save fight {}: {}", record.id, *error);
        if (!record.is_train) {
          if (auto error = services_.save_fight_slice(record))
            recorder_log().debug("No slice for {}: {}", record.id, *error);
        }
      }
      if (!records->empty()) services_.prune_share_files();
      // A second pass over the records, so each one has had its file and slice attempted before
      // the first upload task starts.
      if (auto_upload_on()) {
        const std::int64_t now = services_.now_ms();
        for (const records::FightRecord& record : *records) {
          if (account::first_auto_upload_due(services_.files, services_.data_dir, record, now))
            spawn_auto_upload(record);
        }
      }
    }
  }
  if (!auto_upload_on()) return;
  const std::int64_t now = services_.now_ms();
  for (const std::string& id :
       account::list_due_upload_retries(services_.files, services_.data_dir, now)) {
    if (auto record = services_.load_saved_fight(id)) spawn_auto_upload(std::move(*record));
  }
}

void FightRecorder::spawn_auto_upload(records::FightRecord record) {
  {
    // The lock ends before spawn is called: a spawn that ran the task at once would otherwise
    // block on this mutex when the id is released.
    std::lock_guard lock(in_flight_mutex_);
    if (!in_flight_.insert(record.id).second) return;
  }
  // The task holds a bare pointer to the recorder, which must therefore outlive it; the record
  // itself moves into the task.
  services_.spawn([this, record = std::move(record)] { auto_upload_fight(record); });
}

void FightRecorder::auto_upload_fight(const records::FightRecord& record) {
  // The id leaves the set however the task ends.
  struct Release {
    FightRecorder& recorder;
    const std::string& id;
    ~Release() {
      std::lock_guard lock(recorder.in_flight_mutex_);
      recorder.in_flight_.erase(id);
    }
  } release{*this, record.id};
  const auto outcome = services_.upload(record);
  if (const auto* result = std::get_if<share::UploadResult>(&outcome)) {
    recorder_log().info("Auto-uploaded {} -> {}", record.id, result->url);
    services_.emit("fight-uploaded", fight_uploaded_payload(record.id, *result));
  } else {
    const account::UploadFailure& failure = std::get<account::UploadFailure>(outcome);
    // Recorded while the id is still in the set, so a turn running meanwhile cannot start the same
    // fight again before its failure is on file.
    account::record_upload_failure(services_.files, services_.data_dir, record.id,
                                   failure.retryable, services_.now_ms());
    recorder_log().info("Auto-upload of {} failed{}: {}", record.id,
                        failure.retryable ? ", will retry" : "", failure.message);
  }
}

bool FightRecorder::upload_in_flight(std::string_view fight_id) const {
  std::lock_guard lock(in_flight_mutex_);
  return in_flight_.contains(fight_id);
}

std::string fight_uploaded_payload(std::string_view fight_id, const share::UploadResult& result) {
  json::JsonWriter writer(json::JsonLayout::Compact);
  writer.open_object();
  writer.plain_key("fightId");
  writer.string(fight_id);
  writer.plain_key("url");
  writer.string(result.url);
  writer.plain_key("visibility");
  writer.string(result.visibility);
  writer.close_object();
  return writer.take();
}

// Sleeps before the first turn too, and a false from sleep ends the loop without another turn.
void run_fight_recorder(FightRecorder& recorder,
                        const std::function<bool(std::chrono::milliseconds)>& sleep,
                        std::chrono::milliseconds interval) {
  while (sleep(interval)) recorder.run_turn();
}

}  // namespace korvane::app
