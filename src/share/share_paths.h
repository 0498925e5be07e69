#pragma once
// Where a fight's share files live: "slices/{id}.kvrx.gz" (its evidence slice) and
// "slices/{id}.json" (its share state) in the data folder. Only a plain name names files.

#include <filesystem>
#include <optional>
#include <string_view>

namespace korvane::share {

inline constexpr std::string_view kSlicesFolder = "slices";
inline constexpr std::string_view kSliceSuffix = ".kvrx.gz";
inline constexpr std::string_view kShareStateSuffix = ".json";

// Not empty, no '/', '\\' or ':', and not "." or "..".
bool is_plain_name(std::string_view text);

std::filesystem::path slices_folder(const std::filesystem::path& data_folder);
// None for an id that is not a plain name.
std::optional<std::filesystem::path> slice_file_path(const std::filesystem::path& data_folder,
                                                     std::string_view id);
std::optional<std::filesystem::path> slice_meta_path(const std::filesystem::path& data_folder,
                                                     std::string_view id);

}  // namespace korvane::share
