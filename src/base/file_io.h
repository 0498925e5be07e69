#pragma once
// Reading files that come from outside the program, and removing one, with the system's error
// text when that fails.
//
// Every file the program reads from outside (packet logs, name tables, game data, settings,
// fights, share state, rosters, icons) goes through InputFile: only a regular file is read
// (a link only when it leads to one), never past a cap that fits its kind, and opening never
// blocks, so a FIFO, a device or a folder put in a file's place is refused at once.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace korvane::base {

struct ReadFailure {
  std::string message;  // "No such file or directory (os error 2)"
  // The system's error number behind it; 0 for a file that is not a regular file.
  int error_number = 0;
  // The file is there but is not one to read: not a regular file (a folder included) or above
  // its cap. Readers log these with the file's name; a missing file is often expected.
  bool refused = false;
};

// Files above this are refused: far more than any fight, settings or resource file holds.
inline constexpr std::size_t kMaxWholeFileBytes = std::size_t{64} << 20;
// What a FIFO, a device or a socket gives: only regular files are read, since the others
// may never end or block the reader.
inline constexpr std::string_view kNotRegularFileText = "Not a regular file";

// A regular file open for reading, never more than max_bytes of it.
class InputFile {
 public:
  // The file is looked at before it is opened, so a device is never opened at all, and the
  // opened descriptor is checked again, so nothing swapped in between is read. A folder gives
  // "Is a directory ...", a file above max_bytes "File too large ...".
  static std::variant<InputFile, ReadFailure> open(const std::filesystem::path& path,
                                                   std::size_t max_bytes);

  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // The file's size when it was opened.
  std::uint64_t size() const { return size_; }
  // Up to buffer.size() bytes: how many were read (0 at the end), or the failure. A file that
  // grows past max_bytes while it is read fails as too large.
  std::variant<std::size_t, ReadFailure> read_some(std::span<char> buffer);
  // Back to the first byte, for a second pass; the failure when the file cannot seek.
  std::optional<ReadFailure> rewind();

 private:
  InputFile(int fd, std::uint64_t size, std::size_t max_bytes)
      : fd_(fd), size_(size), max_bytes_(max_bytes) {}
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::size_t max_bytes_ = 0;
  std::uint64_t read_ = 0;
};

// The file's bytes, or why they could not be read (see InputFile::open).
std::variant<std::string, ReadFailure> read_whole_file(const std::filesystem::path& path,
                                                       std::size_t max_bytes = kMaxWholeFileBytes);

// Removes a file (never a folder, not even an empty one); none, or the error text.
std::optional<std::string> remove_file(const std::filesystem::path& path);

}  // namespace korvane::base
