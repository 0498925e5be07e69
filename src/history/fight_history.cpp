/*
 * Keeps one JSON file per fight in a history folder and serves a newest-first list from a cache.
 * The cache is tied to a signature of file count and newest write time, so an outside change that
 * alters either is noticed at the next listing; saving, deleting and pruning also clear it. Writes
 * and removals hold a lock for the path concerned, and the cache has its own mutex. A save ends by
 * pruning the oldest readable fights above the limit.
 */
#include "history/fight_history.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/file_io.h"
#include "logging/logger.h"
#include "logging/outside_file.h"

namespace korvane::history {
namespace {

namespace fs = std::filesystem;

spdlog::logger& history_log() {
  static auto& log = logging::logger_for(kFightHistoryTarget);
  return log;
}

std::string invalid_id_detail(std::string_view id) {
  return fmt::format("\"{}\" is not a valid fight id", id);
}

// Calls on_file(entry) for each fight file in listing order; false when the folder cannot
// be listed. Entries the listing cannot read end the walk there.
template <typename OnFile>
bool for_each_fight_file(const fs::path& folder, OnFile&& on_file) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return false;
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (is_fight_file_name(it->path().filename().native())) on_file(*it);
  }
  return true;
}

std::optional<std::string> read_text(const fs::path& path) {
  auto read = logging::read_outside_file(history_log(), path, kMaxFightFileBytes);
  if (auto* text = std::get_if<std::string>(&read)) return std::move(*text);
  return std::nullopt;
}

}  // namespace

bool is_valid_fight_id(std::string_view id) {
  // A NUL would cut the path short ("keep.json\0" naming keep.json); no control character
  // belongs in a file name.
  const bool has_control = std::any_of(id.begin(), id.end(), [](char c) {
    // char may be signed, and UTF-8 bytes from 0x80 up would then be negative and count as control
    // characters.
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
  });
  // With a separator or ".." an id could name a path outside the history folder. "a.b" is
  // accepted, "a..b" is not.
  return !id.empty() && !has_control && id.find_first_of("/\\:") == std::string_view::npos &&
         id.find("..") == std::string_view::npos;
}

bool is_fight_file_name(std::string_view name) {
  std::size_t dot = name.rfind('.');
  // "a.json" passes; ".json" fails for its leading dot, "a.json.tmp" and "a.JSON" for their
  // endings.
  return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "json";
}

std::unique_ptr<FightHistory> open_fight_history(const fs::path& data_folder) {
  fs::path folder = data_folder / "history";
  std::error_code ignored;
  // A failure is not reported here; a folder that cannot be listed later gives an empty list.
  fs::create_directories(folder, ignored);
  base::remove_stale_temporaries(folder);
  return std::make_unique<FightHistory>(std::move(folder));
}

std::unique_ptr<FightHistory> fight_history_in(const fs::path& data_folder) {
  return std::make_unique<FightHistory>(data_folder / "history");
}

// Does no checking of its own, so callers test the id with is_valid_fight_id first.
fs::path FightHistory::fight_path(std::string_view id) const {
  return folder_ / fmt::format("{}.json", id);
}

void FightHistory::invalidate_fight_list() {
  std::lock_guard lock(cache_mutex_);
  cache_.reset();
}

HistorySignature FightHistory::scan_history_folder() const {
  HistorySignature signature;
  for_each_fight_file(folder_, [&](const fs::directory_entry& entry) {
    ++signature.json_count;
    std::error_code ec;
    auto written = entry.last_write_time(ec);
    // The file is already counted, so one without a readable time still affects the signature.
    if (ec) return;
    std::int64_t ticks = written.time_since_epoch().count();
    // The first file seeds the maximum with its own ticks; starting from 0 would fail where the
    // file clock has a later epoch and gives negative ticks.
    signature.newest_write_time = std::max(signature.newest_write_time.value_or(ticks), ticks);
  });
  return signature;
}

json::JsonResult<records::FightRecord> FightHistory::load_saved_fight(std::string_view id) const {
  if (!is_valid_fight_id(id)) return json::JsonError{"Read error: " + invalid_id_detail(id)};
  auto read = logging::read_outside_file(history_log(), fight_path(id), kMaxFightFileBytes);
  if (auto* failure = std::get_if<base::ReadFailure>(&read)) {
    return json::JsonError{"Read error: " + failure->message};
  }
  auto record = records::fight_record_from_text(std::get<std::string>(read));
  if (!record) return json::JsonError{"Parse error: " + record.error()};
  return record;
}

std::optional<std::string> FightHistory::save_fight_file(const records::FightRecord& record) {
  if (!is_valid_fight_id(record.id)) return "Write error: " + invalid_id_detail(record.id);
  std::string text = to_pretty_json(record);
  fs::path path = fight_path(record.id);
  {
    // The lock is released before prune runs, because prune takes path locks itself and may choose
    // this same file.
    auto file_lock = file_locks_.lock_for(path);
    std::lock_guard guard(*file_lock);
    if (auto error = base::write_file_atomically(path, text)) return "Write error: " + *error;
  }
  // Overwriting a fight leaves the count unchanged and, on a coarse clock, perhaps the newest time
  // too, so the signature alone might not show it.
  invalidate_fight_list();
  history_log().info("Fight saved: {}", record.id);
  prune();
  return std::nullopt;
}

std::optional<std::string> FightHistory::delete_saved_fight(std::string_view id) {
  if (!is_valid_fight_id(id)) return "Delete error: " + invalid_id_detail(id);
  {
    fs::path path = fight_path(id);
    auto file_lock = file_locks_.lock_for(path);
    std::lock_guard guard(*file_lock);
    if (auto error = base::remove_file(path)) return "Delete error: " + *error;
  }
  invalidate_fight_list();
  history_log().info("Fight deleted: {}", id);
  return std::nullopt;
}

std::string FightHistory::fight_record_to_json(const records::FightRecord& record) const {
  return to_compact_json(record);
}

void FightHistory::prune() {
  // Counting names is cheap; the files are read and parsed only when there are too many.
  if (scan_history_folder().json_count <= kKeptFights) return;
  struct Candidate {
    std::int64_t start_time_ms;
    fs::path path;
  };
  std::vector<Candidate> candidates;
  bool listed = for_each_fight_file(folder_, [&](const fs::directory_entry& entry) {
    auto text = read_text(entry.path());
    if (!text) return;
    auto summary = fight_summary_from_text(*text);
    if (summary) candidates.push_back({summary->start_time_ms, entry.path()});
  });
  // Files that cannot be read count above but are never removed.
  if (!listed || candidates.size() <= kKeptFights) return;
  std::stable_sort(
      candidates.begin(), candidates.end(),
      [](const Candidate& a, const Candidate& b) { return a.start_time_ms < b.start_time_ms; });
  // The oldest come first after the sort, so with three readable fights too many, indexes 0 to 2
  // go.
  const std::size_t excess = candidates.size() - kKeptFights;
  for (std::size_t i = 0; i < excess; ++i) {
    const fs::path& path = candidates[i].path;
    std::optional<std::string> error;
    {
      auto file_lock = file_locks_.lock_for(path);
      std::lock_guard guard(*file_lock);
      error = base::remove_file(path);
    }
    // A failed removal is logged and the loop goes on; save_fight_file still reports success.
    if (error) {
      history_log().warn("Could not prune {}: {}", path.string(), *error);
    } else {
      history_log().info("Pruned old fight {}", path.string());
    }
  }
  invalidate_fight_list();
}

std::vector<FightSummary> FightHistory::rebuild_list() const {
  std::vector<FightSummary> fights;
  for_each_fight_file(folder_, [&](const fs::directory_entry& entry) {
    auto text = read_text(entry.path());
    if (!text) return;
    auto record = records::fight_record_from_text(*text);
    if (record) fights.push_back(fight_summary_of(*record));
  });
  // Fights with equal start times keep the order in which the directory listed them.
  std::stable_sort(fights.begin(), fights.end(), [](const FightSummary& a, const FightSummary& b) {
    return a.start_time_ms > b.start_time_ms;
  });
  return fights;
}

std::vector<FightSummary> FightHistory::list_saved_fights() {
  // Taken before the files are read: if the folder changes during the rebuild, the cache holds the
  // older signature, and the next call that sees a different one rebuilds.
  HistorySignature signature = scan_history_folder();
  {
    std::lock_guard lock(cache_mutex_);
    if (cache_ && cache_->signature == signature) return cache_->fights;
  }
  // Runs without the mutex, so two callers may both rebuild; the later store wins.
  std::vector<FightSummary> fights = rebuild_list();
  std::lock_guard lock(cache_mutex_);
  cache_ = FightListCache{signature, fights};
  return fights;
}

}  // namespace korvane::history
