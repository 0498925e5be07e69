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

// $XDG_DATA_HOME (an absolute path; else ~/.local/share) + the application identifier;
// "." when neither gives a folder.
std::filesystem::path resolve_data_dir(const EnvLookup& env);

// The folder that holds the running executable; "." when it cannot be read.
std::filesystem::path executable_folder();

// The candidates in the order they are tried: beside the executable ("data", "_up_/src/data",
// "../src/data"), then "src/data" and "../src/data" from the current directory.
std::vector<std::filesystem::path> resource_data_candidates(
    const std::filesystem::path& resource_folder);
// The first candidate that holds the folder "i18n/skills"; none when no candidate does.
std::optional<std::filesystem::path> find_resource_data_dir(
    const std::filesystem::path& resource_folder);

// "dot_skill_ids.json" of the resource data folder: one JSON array of signed 32-bit whole
// numbers. None when the file cannot be read or is anything else.
std::optional<std::unordered_set<std::uint32_t>> load_dot_skill_ids(
    const std::filesystem::path& resource_data_dir);

}  // namespace korvane::app
