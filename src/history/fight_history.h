#pragma once
// The saved fights: one "{id}.json" per fight in the folder "history" of the data folder.
// Saving prunes the folder to the 500 newest fights; the list of all fights (newest first)
// is cached until the folder's signature (count and newest write time) changes.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/atomic_file.h"
#include "history/fight_summary.h"
#include "json/json_result.h"
#include "records/fight_record.h"

namespace korvane::history {

inline constexpr std::string_view kFightHistoryTarget =
    "korvane_dps_meter_lib::history::fight_history";
inline constexpr std::size_t kKeptFights = 500;
// A fight file above this is refused (listed as unreadable, loaded with a read error).
inline constexpr std::size_t kMaxFightFileBytes = std::size_t{64} << 20;

// The cheap fingerprint of the folder, from its listing and entry metadata only.
struct HistorySignature {
  std::uint64_t json_count = 0;
  std::optional<std::int64_t> newest_write_time;  // file-clock ticks
  bool operator==(const HistorySignature&) const = default;
};

struct FightListCache {
  HistorySignature signature;
  std::vector<FightSummary> fights;
};

// A plain file name: not empty, no '/', '\\' or ':', no "..", no NUL or other control
// character.
bool is_valid_fight_id(std::string_view id);
// The name's extension (after its last '.', which must not be its first character) is
// exactly "json".
bool is_fight_file_name(std::string_view name);

class FightHistory {
 public:
  explicit FightHistory(std::filesystem::path folder) : folder_(std::move(folder)) {}
  FightHistory(const FightHistory&) = delete;
  FightHistory& operator=(const FightHistory&) = delete;

  const std::filesystem::path& folder() const { return folder_; }

  void invalidate_fight_list();
  HistorySignature scan_history_folder() const;
  // "Read error: {}" or "Parse error: {}".
  json::JsonResult<records::FightRecord> load_saved_fight(std::string_view id) const;
  // None, or "Serialization error: {}" / "Write error: {}". Prunes after a good save.
  std::optional<std::string> save_fight_file(const records::FightRecord& record);
  // None, or "Delete error: {}".
  std::optional<std::string> delete_saved_fight(std::string_view id);
  std::string fight_record_to_json(const records::FightRecord& record) const;
  // Newest first; never fails (unreadable files are left out).
  std::vector<FightSummary> list_saved_fights();

 private:
  std::filesystem::path fight_path(std::string_view id) const;
  void prune();
  std::vector<FightSummary> rebuild_list() const;

  const std::filesystem::path folder_;
  std::mutex cache_mutex_;  // guards cache_ only; never held during file work
  std::optional<FightListCache> cache_;
  base::FileLocks file_locks_;  // one per fight file, held while it is written or removed
};

// The store on "history" in the data folder; the folder is created (failures ignored) and
// temporaries left there by a crashed write are removed.
std::unique_ptr<FightHistory> open_fight_history(const std::filesystem::path& data_folder);
// The same store touching nothing on opening, for readers: listing and loading a data folder
// never create or remove anything in it.
std::unique_ptr<FightHistory> fight_history_in(const std::filesystem::path& data_folder);

}  // namespace korvane::history
