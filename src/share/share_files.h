#pragma once
// A fight's share state (who recorded it, where it was uploaded, how automatic uploading of
// it stands) and the upkeep of the "slices" folder. Nothing here reports an error: a missing
// or unreadable share state reads as the default record, failed writes leave the disk as it
// was.
//
// Share-state files are replaced whole (a temporary beside the file, then a rename), and
// every read-change-write of one fight's state runs under that fight's process-wide lock, so
// concurrent updates (an upload's URL, a failed automatic attempt) never undo each other.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "share/slice_meta.h"

namespace korvane::share {

// The share state in its file, under the strict rules: one JSON object (JSON white space
// around it), keys in any order, unknown keys skipped, a key twice or a wrong value type
// makes the file unreadable. The default record when missing or unreadable.
SliceMeta read_slice_meta(const std::filesystem::path& data_folder, std::string_view id);

// Replaces the share state with meta (compact JSON). Nothing happens when the "slices"
// folder is missing or the id is not a plain name.
void write_slice_meta(const std::filesystem::path& data_folder, std::string_view id,
                      const SliceMeta& meta);

// Reads the share state, lets change edit it and writes the result back, all under the
// fight's lock. The record as written (or as it would have been) is returned.
SliceMeta update_slice_meta(const std::filesystem::path& data_folder, std::string_view id,
                            const std::function<void(SliceMeta&)>& change);

// Removes the fight's slice, then its share state; failures are ignored.
void delete_share_files(const std::filesystem::path& data_folder, std::string_view id);

// Removes the share files of fights whose "history/{id}.json" is gone. A file is removed only
// when its fight's history file is truly absent; any other failure to look (a history folder
// that cannot be read, a permission error) stops the whole prune, so that nothing is lost
// to a passing fault. Temporaries of writes in progress and folders are left alone.
void prune_share_files(const std::filesystem::path& data_folder);

struct ShareStatusEntry {
  bool has_slice = false;
  std::optional<std::string> url;
  friend bool operator==(const ShareStatusEntry&, const ShareStatusEntry&) = default;
};
using ShareStatus = std::map<std::string, ShareStatusEntry>;

// Every fight with a slice or a share state, from the folder's listing.
ShareStatus scan_share_files(const std::filesystem::path& data_folder);
// The reply of share_status: {"<id>":{"hasSlice":true,"url":null},...}, compact.
std::string share_status_json(const ShareStatus& status);

}  // namespace korvane::share
