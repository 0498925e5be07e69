#pragma once
// Where the program keeps its own files (the data folder) and where it finds the game-data
// files it ships with (the resource data folder).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace korvane::app {

inline constexpr std::string_view kAppIdentifier = "com.korvane.dps-meter";

// An environment variable's value; none when unset.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
EnvLookup process_environment();

// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share; none without either.
std::optional<std::filesystem::path> xdg_data_home(const EnvLookup& env);

// The XDG data home + the application identifier; "." when there is no XDG data home.
std::filesystem::path resolve_data_dir(const EnvLookup& env);

// The folder that holds the running executable; "." when it cannot be read.
std::filesystem::path executable_folder();

// The name of the resource data folder in the XDG data home and in the install's share folder.
inline constexpr std::string_view kResourceFolderName = "korvane-dps-meter";

// The candidates in the order they are tried: beside the executable ("data", "_up_/src/data",
// "../src/data"), "src/data" and "../src/data" from the current directory, then the user's
// and the installed folder.
std::vector<std::filesystem::path> resource_data_candidates(
    const std::filesystem::path& resource_folder, const EnvLookup& env);
// The user's folder in the XDG data home, then the one the package installs in the share
// folder beside the executable's ("/usr/share/korvane-dps-meter" for "/usr/bin"). The user's
// comes first: the installed folder ships no game data and always exists.
std::vector<std::filesystem::path> user_and_installed_resource_data_candidates(
    const std::filesystem::path& resource_folder, const EnvLookup& env);
// The first candidate that holds the folder "i18n/skills"; none when no candidate does.
std::optional<std::filesystem::path> find_resource_data_dir(
    const std::filesystem::path& resource_folder, const EnvLookup& env);

// "dot_skill_ids.json" of the resource data folder: one JSON array of signed 32-bit whole
// numbers. None when the file cannot be read or is anything else.
std::optional<std::unordered_set<std::uint32_t>> load_dot_skill_ids(
    const std::filesystem::path& resource_data_dir);

}  // namespace korvane::app
