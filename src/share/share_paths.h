#pragma once
// Where a fight's share files live: "slices/{id}.kvrx.gz" (its evidence slice) and
// "slices/{id}.json" (its share state) in the data folder. Only a plain name names files.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

namespace korvane::share {

inline constexpr std::string_view kShareTarget = "korvane_dps_meter_lib::share";

inline constexpr std::string_view kSlicesFolder = "slices";
inline constexpr std::string_view kSliceSuffix = ".kvrx.gz";
inline constexpr std::string_view kShareStateSuffix = ".json";
// Files above these are refused when read: a share state holds a handful of short fields; a
// stored slice is cut from a packet journal of at most 96 MiB.
inline constexpr std::size_t kMaxShareStateBytes = std::size_t{1} << 20;
inline constexpr std::size_t kMaxStoredSliceBytes = std::size_t{128} << 20;

// Not empty, no '/', '\\' or ':', and not "." or "..".
bool is_plain_name(std::string_view text);

std::filesystem::path slices_folder(const std::filesystem::path& data_folder);
// None for an id that is not a plain name.
std::optional<std::filesystem::path> slice_file_path(const std::filesystem::path& data_folder,
                                                     std::string_view id);
std::optional<std::filesystem::path> slice_meta_path(const std::filesystem::path& data_folder,
                                                     std::string_view id);

}  // namespace korvane::share
