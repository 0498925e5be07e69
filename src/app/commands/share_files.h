#pragma once
// The per-fight share files beside the history: the evidence slice and the share record in
// the folder "slices" of the data folder.

#include <filesystem>
#include <string_view>

namespace korvane::app::commands {

// Removes "slices/<id>.kvrx.gz", then "slices/<id>.json"; every failure is ignored. The id
// must already have passed is_plain_file_name.
void delete_share_files(const std::filesystem::path& data_dir, std::string_view fight_id);

}  // namespace korvane::app::commands
