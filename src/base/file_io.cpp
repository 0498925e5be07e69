#include "base/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/atomic_file.h"

namespace korvane::base {
namespace {

ReadFailure os_failure(int error_number, bool refused = false) {
  return ReadFailure{os_error_text(error_number), error_number, refused};
}

// Why a file of this kind and size is not read; none when it may be.
std::optional<ReadFailure> refusal(const struct stat& info, std::size_t max_bytes) {
  if (S_ISDIR(info.st_mode)) return os_failure(EISDIR, true);
  if (!S_ISREG(info.st_mode)) return ReadFailure{std::string(kNotRegularFileText), 0, true};
  if (static_cast<std::uint64_t>(info.st_size) > max_bytes) return os_failure(EFBIG, true);
  return std::nullopt;
}

}  // namespace

std::variant<InputFile, ReadFailure> InputFile::open(const std::filesystem::path& path,
                                                     std::size_t max_bytes) {
  // Opening some devices has effects of its own, so what is not a regular file is refused
  // from its metadata alone.
  struct stat seen {};
  if (::stat(path.c_str(), &seen) != 0) return os_failure(errno);
  if (auto refused = refusal(seen, max_bytes)) return *std::move(refused);
  // Non-blocking, so that a FIFO swapped in since still opens at once; what was opened is
  // checked below, and only that descriptor is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return os_failure(errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    return os_failure(error);
  }
  if (auto refused = refusal(info, max_bytes)) {
    ::close(fd);
    return *std::move(refused);
  }
  return InputFile(fd, static_cast<std::uint64_t>(info.st_size), max_bytes);
}

InputFile::InputFile(InputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      size_(other.size_),
      max_bytes_(other.max_bytes_),
      read_(other.read_) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
    max_bytes_ = other.max_bytes_;
    read_ = other.read_;
  }
  return *this;
}

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::variant<std::size_t, ReadFailure> InputFile::read_some(std::span<char> buffer) {
  for (;;) {
    const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_failure(errno);
    }
    const auto got = static_cast<std::size_t>(n);
    // The file may have grown since it was measured.
    if (got > max_bytes_ - read_) return os_failure(EFBIG, true);
    read_ += got;
    return got;
  }
}

std::optional<ReadFailure> InputFile::rewind() {
  if (::lseek(fd_, 0, SEEK_SET) != 0) return os_failure(errno);
  read_ = 0;
  return std::nullopt;
}

std::variant<std::string, ReadFailure> read_whole_file(const std::filesystem::path& path,
                                                       std::size_t max_bytes) {
  auto opened = InputFile::open(path, max_bytes);
  if (auto* failure = std::get_if<ReadFailure>(&opened)) return std::move(*failure);
  InputFile& file = std::get<InputFile>(opened);
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(file.size()));
  char buffer[1 << 16];
  for (;;) {
    auto got = file.read_some(buffer);
    if (auto* failure = std::get_if<ReadFailure>(&got)) return std::move(*failure);
    const std::size_t n = std::get<std::size_t>(got);
    if (n == 0) break;
    bytes.append(buffer, n);
  }
  return bytes;
}

std::optional<std::string> remove_file(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0) return os_error_text(errno);
  return std::nullopt;
}

}  // namespace korvane::base
