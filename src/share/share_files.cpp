/*
 * Keeps one small JSON record per fight beside its compressed slice, and cleans up and lists the
 * folder that holds both. Reads, writes and updates go the same way: the id becomes a path, the
 * path picks a lock, and read_locked or write_locked works on the file while that lock is held.
 * Pruning compares the folder with the fight history, while scanning turns the listing into a map
 * that share_status_json prints.
 */
#include "share/share_files.h"

#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "base/atomic_file.h"
#include "base/file_io.h"
#include "json/json_writer.h"
#include "logging/logger.h"
#include "logging/outside_file.h"
#include "share/share_paths.h"

namespace korvane::share {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kHistoryFolder = "history";

// One lock per share-state file for the whole process.
base::FileLocks& share_state_locks() {
  // Built on first use, which C++ makes thread-safe, and shared by every caller in the process; a
  // second instance would let two updates of one file overlap.
  static base::FileLocks locks;
  return locks;
}

bool is_json_white_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The caller must hold the lock for path. A failed or refused read, such as a file above 1 MiB,
// gives the default record, so callers cannot tell it from a missing file.
SliceMeta read_locked(const fs::path& path) {
  static auto& log = logging::logger_for(kShareTarget);
  auto read = logging::read_outside_file(log, path, kMaxShareStateBytes);
  const auto* text = std::get_if<std::string>(&read);
  if (text == nullptr) return {};
  // The record reader also takes the array form; a share-state file is an object only.
  std::size_t first = 0;
  while (first < text->size() && is_json_white_space((*text)[first])) ++first;
  // Empty or all-blank text ends here too. For "  [1]" the scan stops at index 2 on '[' and the
  // default record is returned.
  if (first == text->size() || (*text)[first] != '{') return {};
  auto meta = share::slice_meta_from_text(*text);
  return meta ? *meta : SliceMeta{};
}

// The caller must hold the lock for path, from before the read if the record was derived from one.
void write_locked(const fs::path& path, const SliceMeta& meta) {
  // A failed write leaves the last good file in place; there is no one to tell.
  (void)base::write_file_atomically(path, share::to_compact_json(meta));
}

// The fight id of a file in the folder: every trailing ".kvrx.gz", then every trailing
// ".json", removed.
std::string fight_id_of(std::string_view name) {
  while (name.ends_with(kSliceSuffix)) name.remove_suffix(kSliceSuffix.size());
  while (name.ends_with(kShareStateSuffix)) name.remove_suffix(kShareStateSuffix.size());
  return std::string(name);
}

}  // namespace

SliceMeta read_slice_meta(const fs::path& data_folder, std::string_view id) {
  const std::optional<fs::path> path = slice_meta_path(data_folder, id);
  if (!path) return {};
  // The lock handle is declared before the guard, so it is destroyed after it and outlives the
  // unlock.
  const auto lock = share_state_locks().lock_for(*path);
  std::lock_guard guard(*lock);
  return read_locked(*path);
}

void write_slice_meta(const fs::path& data_folder, std::string_view id, const SliceMeta& meta) {
  const std::optional<fs::path> path = slice_meta_path(data_folder, id);
  if (!path) return;
  const auto lock = share_state_locks().lock_for(*path);
  std::lock_guard guard(*lock);
  write_locked(*path, meta);
}

SliceMeta update_slice_meta(const fs::path& data_folder, std::string_view id,
                            const std::function<void(SliceMeta&)>& change) {
  const std::optional<fs::path> path = slice_meta_path(data_folder, id);
  // With no file to name, change still runs on a default record, so the caller gets its edit back
  // although nothing is stored.
  if (!path) {
    SliceMeta meta;
    change(meta);
    return meta;
  }
  const auto lock = share_state_locks().lock_for(*path);
  std::lock_guard guard(*lock);
  // The unlocked helpers are used because the public functions would take this same lock again.
  // For that reason change must not call them for the same fight.
  SliceMeta meta = read_locked(*path);
  change(meta);
  write_locked(*path, meta);
  return meta;
}

// Only the share state is removed under the lock, since that is the file the update functions
// rewrite. An update that runs afterwards starts from the default record.
void delete_share_files(const fs::path& data_folder, std::string_view id) {
  if (const std::optional<fs::path> slice = slice_file_path(data_folder, id)) {
    (void)base::remove_file(*slice);
  }
  if (const std::optional<fs::path> meta = slice_meta_path(data_folder, id)) {
    const auto lock = share_state_locks().lock_for(*meta);
    std::lock_guard guard(*lock);
    (void)base::remove_file(*meta);
  }
}

// Works in two passes, first collecting and then removing, so a listing that fails halfway deletes
// nothing. For "42.kvrx.gz" and "42.json" alike, the file looked for is "history/42.json". A
// history folder that does not exist passes the probe, and its fights then count as gone.
void prune_share_files(const fs::path& data_folder) {
  const fs::path history = data_folder / kHistoryFolder;
  {
    // A history folder that is there but cannot be read says nothing about which fights
    // are gone.
    std::error_code ec;
    fs::directory_iterator probe(history, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) return;
  }
  std::error_code ec;
  fs::directory_iterator it(slices_folder(data_folder), ec);
  if (ec) return;
  std::vector<fs::path> doomed;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return;
    const std::string name = it->path().filename().string();
    if (base::is_temporary_file_name(name)) continue;
    std::error_code missing;
    (void)fs::status(history / (fight_id_of(name) + std::string(kShareStateSuffix)), missing);
    if (!missing) continue;
    if (missing != std::errc::no_such_file_or_directory) return;
    doomed.push_back(it->path());
  }
  // A failed increment turns the iterator into the end iterator, which leaves the loop as a
  // finished listing would; only ec tells the two apart.
  if (ec) return;
  for (const fs::path& path : doomed) (void)base::remove_file(path);
}

// A slice and a share state with the same id meet in one map entry, whichever is listed first. A
// missing folder gives an empty map, and an error midway keeps the entries found so far.
ShareStatus scan_share_files(const fs::path& data_folder) {
  ShareStatus status;
  std::error_code ec;
  fs::directory_iterator it(slices_folder(data_folder), ec);
  for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() > 7 && name.ends_with(kSliceSuffix)) {
      status[name.substr(0, name.size() - kSliceSuffix.size())].has_slice = true;
    } else if (name.size() >= 5 && name.ends_with(kShareStateSuffix)) {
      std::string id = name.substr(0, name.size() - kShareStateSuffix.size());
      // Read while id is still intact, because the next statement moves it into the map. An
      // unreadable state still gets an entry, with no url.
      std::optional<std::string> url = read_slice_meta(data_folder, id).url;
      status[std::move(id)].url = std::move(url);
    }
  }
  return status;
}

// Both keys are written for each fight, with null for an absent url; the map makes the ids come
// out in sorted order.
std::string share_status_json(const ShareStatus& status) {
  json::JsonWriter writer(json::JsonLayout::Compact);
  writer.open_object();
  for (const auto& [id, entry] : status) {
    writer.key(id);
    writer.open_object();
    writer.plain_key("hasSlice");
    writer.boolean(entry.has_slice);
    writer.plain_key("url");
    if (entry.url) {
      writer.string(*entry.url);
    } else {
      writer.null();
    }
    writer.close_object();
  }
  writer.close_object();
  return writer.take();
}

}  // namespace korvane::share
