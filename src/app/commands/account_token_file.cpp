/*
 * Deletes the stored token file from the data folder, logging a failed removal instead of
 * reporting it to the caller.
 */
#include "app/commands/account_token_file.h"

#include <system_error>

#include "app/commands/command_log.h"
#include "config/file_io.h"

namespace korvane::app::commands {

void delete_account_token(const std::filesystem::path& data_dir) {
  const std::filesystem::path path = data_dir / kAccountTokenFileName;
  std::error_code ec;
  // Links are not followed, so a dangling link counts as present; a lookup failing for another
  // reason still goes on to the removal.
  if (std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::not_found) {
    return;
  }
  if (auto error = config::remove_file(path)) {
    command_log().warn("Could not remove {}: {}", path.string(), *error);
  }
}

}  // namespace korvane::app::commands
