#include "base/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "base/atomic_file.h"

namespace korvane::base {

std::variant<std::string, ReadFailure> read_whole_file(const std::filesystem::path& path,
                                                       std::size_t max_bytes) {
  // Non-blocking, so opening a FIFO nobody writes to returns at once; it is refused below.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return ReadFailure{os_error_text(errno)};
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    int error = errno;
    ::close(fd);
    return ReadFailure{os_error_text(error)};
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    if (S_ISDIR(info.st_mode)) return ReadFailure{os_error_text(EISDIR)};
    return ReadFailure{std::string(kNotRegularFileText)};
  }
  if (static_cast<std::uint64_t>(info.st_size) > max_bytes) {
    ::close(fd);
    return ReadFailure{os_error_text(EFBIG)};
  }
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      ::close(fd);
      return ReadFailure{os_error_text(error)};
    }
    // The file may have grown since it was measured.
    if (static_cast<std::size_t>(n) > max_bytes - bytes.size()) {
      ::close(fd);
      return ReadFailure{os_error_text(EFBIG)};
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

std::optional<std::string> remove_file(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0) return os_error_text(errno);
  return std::nullopt;
}

}  // namespace korvane::base
