/*
 * Builds the plain file form of the share state operations and tests for a stored slice. Both
 * operations derive the path from the folder and id at each call and keep no state or lock between
 * calls.
 */
#include "account/share_state_files.h"

#include <string>
#include <system_error>
#include <utility>
#include <variant>

#include "account/service_address.h"
#include "base/atomic_file.h"
#include "base/file_io.h"
#include "logging/logger.h"
#include "logging/outside_file.h"
#include "share/share_paths.h"

namespace korvane::account {

ShareStateFiles share_state_files_on_disk() {
  ShareStateFiles files;
  files.read = [](const std::filesystem::path& data_dir, std::string_view id) {
    const auto path = share::slice_meta_path(data_dir, id);
    if (!path) return share::SliceMeta{};
    static auto& log = logging::logger_for(kAccountTarget);
    const auto text = logging::read_outside_file(log, *path, share::kMaxShareStateBytes);
    const auto* bytes = std::get_if<std::string>(&text);
    if (bytes == nullptr) return share::SliceMeta{};
    auto meta = share::slice_meta_from_text(*bytes);
    // Text that does not parse gives the default record, just as a missing file does, so callers
    // cannot tell the two apart.
    return meta ? std::move(meta).value() : share::SliceMeta{};
  };
  files.write = [](const std::filesystem::path& data_dir, std::string_view id,
                   const share::SliceMeta& meta) {
    const auto path = share::slice_meta_path(data_dir, id);
    std::error_code error;
    // The folder is never created here; a caller that wants the state kept must create it first.
    if (!path || !std::filesystem::is_directory(share::slices_folder(data_dir), error)) return;
    (void)base::write_file_atomically(*path, share::to_compact_json(meta));
  };
  return files;
}

bool stored_slice_exists(const std::filesystem::path& data_dir, std::string_view id) {
  const auto path = share::slice_file_path(data_dir, id);
  if (!path) return false;
  std::error_code error;
  // symlink_status does not follow links, so a link whose target is gone still counts as existing.
  // Any error in looking gives false.
  return std::filesystem::symlink_status(*path, error).type() !=
             std::filesystem::file_type::not_found &&
         !error;
}

}  // namespace korvane::account
