/*
 * Deletes a fight's two files under "slices"; a file that is already gone is no error, so the call
 * can be repeated.
 */
#include "app/commands/share_files.h"

#include <string>
#include <system_error>

namespace korvane::app::commands {

void delete_share_files(const std::filesystem::path& data_dir, std::string_view fight_id) {
  const std::filesystem::path slices = data_dir / "slices";
  const std::string id(fight_id);
  std::error_code ignored;
  std::filesystem::remove(slices / (id + ".kvrx.gz"), ignored);
  std::filesystem::remove(slices / (id + ".json"), ignored);
}

}  // namespace korvane::app::commands
