#pragma once
// Reading a whole file and removing one, with the system's error text when that fails.

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace korvane::base {

struct ReadFailure {
  std::string message;  // "No such file or directory (os error 2)"
};

// The file's bytes, or why they could not be read (a folder gives "Is a directory ...").
std::variant<std::string, ReadFailure> read_whole_file(const std::filesystem::path& path);

// Removes a file (never a folder, not even an empty one); none, or the error text.
std::optional<std::string> remove_file(const std::filesystem::path& path);

}  // namespace korvane::base
