/*
 * Reads a whole input into memory in 64 KiB chunks, holding it to the size cap as it goes, so
 * pipes and devices of unknown length are covered too.
 */
#include "input_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace korvane::kvtool {

std::optional<std::vector<std::uint8_t>> read_input_file(std::string_view path,
                                                         std::string& error) {
  const bool from_stdin = path == "-";
  std::FILE* file = from_stdin ? stdin : std::fopen(std::string(path).c_str(), "rb");
  if (file == nullptr) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[65536];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    // A device such as /dev/zero never ends; past the cap the input is refused.
    if (got > kMaxInputBytes - bytes.size()) {
      if (!from_stdin) std::fclose(file);
      error = "larger than " + std::to_string(kMaxInputBytes) + " bytes";
      return std::nullopt;
    }
    // The check above keeps bytes.size() within the cap, so its subtraction cannot wrap: exactly
    // 67108864 bytes pass, one more is refused.
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  const bool failed = std::ferror(file) != 0;
  // Saved before fclose, which may overwrite errno.
  const int read_errno = errno;
  if (!from_stdin) std::fclose(file);
  if (failed) {
    error = std::strerror(read_errno);
    return std::nullopt;
  }
  return bytes;
}

}  // namespace korvane::kvtool
