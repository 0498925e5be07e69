/*
 * Turns a fight id into the paths of its two share files. Both public path functions go through
 * share_file, so the plain-name check cannot be skipped by one of them.
 */
#include "share/share_paths.h"

#include <string>

namespace korvane::share {
namespace {

// The suffix is appended to the text before the path is joined, so id "42" with ".json" gives
// "slices/42.json".
std::optional<std::filesystem::path> share_file(const std::filesystem::path& data_folder,
                                                std::string_view id, std::string_view suffix) {
  if (!is_plain_name(id)) return std::nullopt;
  std::string name(id);
  name += suffix;
  return slices_folder(data_folder) / name;
}

}  // namespace

// Without separators or a colon the text cannot climb out of the folder or name a drive: "../x" is
// refused, while "a..b" passes.
bool is_plain_name(std::string_view text) {
  return !text.empty() && text.find_first_of("/\\:") == std::string_view::npos && text != "." &&
         text != "..";
}

std::filesystem::path slices_folder(const std::filesystem::path& data_folder) {
  return data_folder / kSlicesFolder;
}

std::optional<std::filesystem::path> slice_file_path(const std::filesystem::path& data_folder,
                                                     std::string_view id) {
  return share_file(data_folder, id, kSliceSuffix);
}

std::optional<std::filesystem::path> slice_meta_path(const std::filesystem::path& data_folder,
                                                     std::string_view id) {
  return share_file(data_folder, id, kShareStateSuffix);
}

}  // namespace korvane::share
