#pragma once
// Reading and replacing a fight's share state ("slices/{id}.json") for the uploads and their
// schedule. The operations are functions so that the share-file store of the evidence code
// (with its per-fight locks) can be handed in; `share_state_files_on_disk` is the plain form.
// Nothing here reports an error: a missing or unreadable state reads as the default record,
// a failed write leaves the file as it was.

#include <filesystem>
#include <functional>
#include <string_view>

#include "share/slice_meta.h"

namespace korvane::account {

struct ShareStateFiles {
  std::function<share::SliceMeta(const std::filesystem::path& data_dir, std::string_view id)> read;
  std::function<void(const std::filesystem::path& data_dir, std::string_view id,
                     const share::SliceMeta& meta)>
      write;
};

// The state's file read whole and replaced whole (temporary, then rename); a write needs the
// "slices" folder to exist and the id to be a plain name.
ShareStateFiles share_state_files_on_disk();

// Whether "slices/{id}.kvrx.gz" exists (any entry at that path); false for an id that is not a
// plain name.
bool stored_slice_exists(const std::filesystem::path& data_dir, std::string_view id);

}  // namespace korvane::account
