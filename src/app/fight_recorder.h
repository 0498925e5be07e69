#pragma once
// The fight recorder: every turn it saves the boss fights the calculator has finished, stores
// their evidence slices, prunes share files of fights that are gone and, while automatic
// uploads are on, starts the first upload of fresh fights and the retries that are due.
// Uploads run as tasks of their own, at most one per fight at a time; a finished one tells
// the pages with "fight-uploaded".
//
// What it needs of the application (store, calculator, history, settings, runtime, pages) is
// handed in as functions, so a turn can be driven with a test clock and a scripted service.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "account/share_state_files.h"
#include "account/web_commands.h"
#include "records/fight_record.h"

namespace korvane::app {

inline constexpr std::string_view kRecorderTarget = "korvane_dps_meter_lib::app";
inline constexpr std::chrono::seconds kRecorderInterval{30};

struct RecorderServices {
  std::filesystem::path data_dir;
  account::ShareStateFiles files;
  // The store's revision counter, read without its lock.
  std::function<std::int64_t()> store_revision;
  // The finished boss fights, taken under a try-lock of the calculator; none when it is busy.
  std::function<std::optional<std::vector<records::FightRecord>>()> try_snapshot_boss_fights;
  // None, or why the history file was not written.
  std::function<std::optional<std::string>(const records::FightRecord&)> save_fight_file;
  // None, or why no slice was stored.
  std::function<std::optional<std::string>(const records::FightRecord&)> save_fight_slice;
  std::function<void()> prune_share_files;
  std::function<std::optional<std::string>(std::string_view key)> setting;
  std::function<std::optional<records::FightRecord>(std::string_view id)> load_saved_fight;
  // The replay clock when one is set on this thread, else the system clock.
  std::function<std::int64_t()> now_ms;
  account::FightUploader upload;
  // Runs a task on the asynchronous runtime without waiting for it.
  std::function<void(std::function<void()> task)> spawn;
  // To every window; failures are the caller's to ignore.
  std::function<void(std::string_view event, const std::string& payload_json)> emit;
};

class FightRecorder {
 public:
  explicit FightRecorder(RecorderServices services);
  FightRecorder(const FightRecorder&) = delete;
  FightRecorder& operator=(const FightRecorder&) = delete;

  // One turn: snapshot (when the store has data and the calculator is free), then retries.
  void run_turn();

  // Starts the upload task unless one for this fight is still running.
  void spawn_auto_upload(records::FightRecord record);
  // The upload task's body.
  void auto_upload_fight(const records::FightRecord& record);

  bool upload_in_flight(std::string_view fight_id) const;

 private:
  bool auto_upload_on() const;

  RecorderServices services_;
  mutable std::mutex in_flight_mutex_;
  std::set<std::string, std::less<>> in_flight_;
};

// {"fightId":"...","url":"...","visibility":"..."}
std::string fight_uploaded_payload(std::string_view fight_id, const share::UploadResult& result);

// Turns forever, `interval` after the end of the previous turn; `sleep` gives false to stop.
void run_fight_recorder(FightRecorder& recorder,
                        const std::function<bool(std::chrono::milliseconds)>& sleep,
                        std::chrono::milliseconds interval = kRecorderInterval);

}  // namespace korvane::app
