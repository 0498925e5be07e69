/*
 * Works out where data lives: the program's own folder, the executable's folder and the resource
 * data, which is searched for along a list of candidates. The environment is read through an
 * EnvLookup, so the same rules can run on other values than the process's own. Order decides the
 * search: paths beside the resource folder and the working directory come before the user's and
 * the installed ones, and the first match wins.
 */
#include "app/data_folders.h"

#include <cstdlib>
#include <system_error>

#include "app/app_log.h"
#include "base/file_io.h"
#include "json/json_record.h"
#include "live/packet_log_replay.h"
#include "logging/outside_file.h"

namespace korvane::app {

namespace fs = std::filesystem;

EnvLookup process_environment() {
  return [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    // An unset variable gives nothing, while one set to "" gives an empty string; xdg_data_home
    // treats both as absent.
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

std::optional<fs::path> xdg_data_home(const EnvLookup& env) {
  // A relative XDG_DATA_HOME is invalid and ignored, as the base-directory rules say.
  if (auto xdg = env("XDG_DATA_HOME"); xdg && !xdg->empty() && fs::path(*xdg).is_absolute()) {
    return fs::path(*xdg);
  }
  if (auto home = env("HOME"); home && !home->empty()) {
    return fs::path(*home) / ".local" / "share";
  }
  return std::nullopt;
}

// With only HOME=/home/u set, this gives /home/u/.local/share/ followed by the identifier. With
// neither variable usable it falls back to the working directory.
fs::path resolve_data_dir(const EnvLookup& env) {
  if (auto home = xdg_data_home(env)) return *home / kAppIdentifier;
  return ".";
}

fs::path executable_folder() {
  std::error_code error;
  fs::path exe = fs::read_symlink("/proc/self/exe", error);
  if (error || !exe.has_parent_path()) return ".";
  return exe.parent_path();
}

std::vector<fs::path> resource_data_candidates(const fs::path& resource_folder,
                                               const EnvLookup& env) {
  std::vector<fs::path> candidates = {resource_folder / "data",
                                      resource_folder / "_up_" / "src" / "data",
                                      resource_folder / ".." / "src" / "data",
                                      fs::path("src") / "data", fs::path("..") / "src" / "data"};
  for (fs::path& installed : user_and_installed_resource_data_candidates(resource_folder, env)) {
    candidates.push_back(std::move(installed));
  }
  return candidates;
}

std::vector<fs::path> user_and_installed_resource_data_candidates(const fs::path& resource_folder,
                                                                  const EnvLookup& env) {
  std::vector<fs::path> candidates;
  if (auto home = xdg_data_home(env)) candidates.push_back(*home / kResourceFolderName);
  // The path is shortened as text only, without touching the disk: from /usr/bin it becomes
  // /usr/share/ plus the folder name.
  candidates.push_back((resource_folder / ".." / "share" / kResourceFolderName).lexically_normal());
  return candidates;
}

std::optional<fs::path> find_resource_data_dir(const fs::path& resource_folder,
                                               const EnvLookup& env) {
  for (const fs::path& candidate : resource_data_candidates(resource_folder, env)) {
    // Both entries must be readable; "i18n/skills" is the mark of a data folder.
    std::error_code error;
    // A candidate that cannot be examined is skipped and does not end the search.
    if (!fs::exists(candidate, error) || error) continue;
    if (fs::exists(candidate / "i18n" / "skills", error) && !error) return candidate;
  }
  return std::nullopt;
}

std::optional<std::unordered_set<std::uint32_t>> load_dot_skill_ids(
    const fs::path& resource_data_dir) {
  auto read = logging::read_outside_file(app_log(), resource_data_dir / live::kDotSkillIdsFileName,
                                         live::kMaxDotSkillIdsBytes);
  const auto* text = std::get_if<std::string>(&read);
  if (text == nullptr) return std::nullopt;
  auto codes = json::read_json_text<std::vector<std::int32_t>>(*text);
  // A file that cannot be read or parsed gives nothing, whereas a valid empty list gives an empty
  // set; callers can tell the two apart.
  if (!codes) return std::nullopt;
  std::unordered_set<std::uint32_t> ids;
  // Negative codes wrap to large unsigned ones, -1 to 4 294 967 295, and duplicates collapse in
  // the set.
  for (std::int32_t code : *codes) ids.insert(static_cast<std::uint32_t>(code));
  return ids;
}

}  // namespace korvane::app
