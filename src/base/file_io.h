#pragma once
// Reading a whole file and removing one, with the system's error text when that fails.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace korvane::base {

struct ReadFailure {
  std::string message;  // "No such file or directory (os error 2)"
};

// Files above this are refused: far more than any fight, settings or resource file holds.
inline constexpr std::size_t kMaxWholeFileBytes = std::size_t{64} << 20;
// What a FIFO, a device or a socket gives: only regular files are read, since the others
// may never end or block the reader.
inline constexpr std::string_view kNotRegularFileText = "Not a regular file";

// The file's bytes, or why they could not be read (a folder gives "Is a directory ...",
// a file above max_bytes "File too large ...").
std::variant<std::string, ReadFailure> read_whole_file(const std::filesystem::path& path,
                                                       std::size_t max_bytes = kMaxWholeFileBytes);

// Removes a file (never a folder, not even an empty one); none, or the error text.
std::optional<std::string> remove_file(const std::filesystem::path& path);

}  // namespace korvane::base
