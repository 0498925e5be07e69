#include "base/atomic_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "base/file_io.h"

namespace korvane::base {
namespace {

// Closes the descriptor on every way out.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now, reporting the error a late write-back may give.
  int close() {
    int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

void remove_quietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

std::optional<std::string> fail_and_remove(const std::filesystem::path& temp, int error_number) {
  remove_quietly(temp);
  return os_error_text(error_number);
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Makes the rename itself survive a crash; a folder that cannot be flushed changes nothing
// about the file, so this is best effort.
void flush_folder(const std::filesystem::path& folder) {
  Descriptor dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) ::fsync(dir.get());
}

// Why a file of this kind is not replaced; none for a regular file.
std::optional<std::string> not_replaceable(const struct stat& info) {
  if (S_ISDIR(info.st_mode)) return os_error_text(EISDIR);
  if (!S_ISREG(info.st_mode)) return std::string(kNotRegularFileText);
  return std::nullopt;
}

// Whether the file at target may be replaced: nothing there (or a link to nothing), or a
// regular file that could be written in place, directly or through a link. A folder, a FIFO, a
// device or a link to one is left alone (and never opened): writing there would not leave a
// file behind. A regular file that is not a link passes its permission bits on in kept_mode.
std::optional<std::string> check_write_target(const std::filesystem::path& target,
                                              std::optional<mode_t>& kept_mode) {
  struct stat entry {};
  if (::lstat(target.c_str(), &entry) != 0) {
    return errno == ENOENT ? std::nullopt : std::optional(os_error_text(errno));
  }
  const bool is_link = S_ISLNK(entry.st_mode);
  if (is_link && ::stat(target.c_str(), &entry) != 0) {
    return errno == ENOENT ? std::nullopt : std::optional(os_error_text(errno));
  }
  if (auto refusal = not_replaceable(entry)) return refusal;
  // Opened to prove it writable, as a write in place would need; non-blocking, so a FIFO
  // swapped in since never holds the writer up, and what was opened is checked again.
  Descriptor existing(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!existing.valid()) {
    // A FIFO without a reader refuses the open itself.
    return errno == ENXIO ? std::string(kNotRegularFileText) : os_error_text(errno);
  }
  struct stat info {};
  if (::fstat(existing.get(), &info) != 0) return os_error_text(errno);
  if (auto refusal = not_replaceable(info)) return refusal;
  if (!is_link) kept_mode = info.st_mode & 07777;
  return std::nullopt;
}

}  // namespace

std::string os_error_text(const std::error_code& error) {
  return fmt::format("{} (os error {})", error.message(), error.value());
}

std::string os_error_text(int error_number) {
  return os_error_text(std::error_code(error_number, std::generic_category()));
}

std::filesystem::path temporary_path_for(const std::filesystem::path& target) {
  std::random_device random;
  std::uint64_t tag = (static_cast<std::uint64_t>(random()) << 32) | random();
  return target.parent_path() / fmt::format(".{}.{:016x}.tmp", target.filename().string(), tag);
}

bool is_temporary_file_name(std::string_view name) {
  constexpr std::string_view kSuffix = ".tmp";
  constexpr std::size_t kTagDigits = 16;
  if (!name.starts_with('.') || !name.ends_with(kSuffix)) return false;
  // ".", a name of at least one byte, ".", the tag, ".tmp".
  if (name.size() < 1 + 1 + 1 + kTagDigits + kSuffix.size()) return false;
  const std::string_view tag = name.substr(name.size() - kSuffix.size() - kTagDigits, kTagDigits);
  if (name[name.size() - kSuffix.size() - kTagDigits - 1] != '.') return false;
  return tag.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::optional<std::string> write_temporary_file(const std::filesystem::path& temp,
                                                std::string_view bytes) {
  Descriptor fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode));
  if (!fd.valid()) return os_error_text(errno);
  if (!write_all(fd.get(), bytes) || ::fsync(fd.get()) != 0) return fail_and_remove(temp, errno);
  if (fd.close() != 0) return fail_and_remove(temp, errno);
  return std::nullopt;
}

std::optional<std::string> replace_with_temporary(const std::filesystem::path& temp,
                                                  const std::filesystem::path& target) {
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail_and_remove(temp, errno);
  flush_folder(target.parent_path());
  return std::nullopt;
}

void remove_stale_temporaries(const std::filesystem::path& folder, std::chrono::seconds min_age) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec);
  if (ec) return;
  const auto now = std::filesystem::file_time_type::clock::now();
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (!is_temporary_file_name(it->path().filename().native())) continue;
    std::error_code entry_error;
    if (!it->is_regular_file(entry_error) || it->is_symlink(entry_error)) continue;
    const auto written = it->last_write_time(entry_error);
    if (entry_error || now - written <= min_age) continue;
    remove_quietly(it->path());
  }
}

std::optional<std::string> write_file_atomically(const std::filesystem::path& target,
                                                 std::string_view bytes) {
  remove_stale_temporaries(target.parent_path());
  // The permission bits an existing regular file has are kept; every file written anew gets
  // the program's own, whatever a link at the path leads to.
  std::optional<mode_t> kept_mode;
  if (auto refusal = check_write_target(target, kept_mode)) return refusal;
  std::filesystem::path temp = temporary_path_for(target);
  if (auto error = write_temporary_file(temp, bytes)) return error;
  if (kept_mode && ::chmod(temp.c_str(), *kept_mode) != 0) return fail_and_remove(temp, errno);
  return replace_with_temporary(temp, target);
}

std::shared_ptr<std::mutex> FileLocks::lock_for(const std::filesystem::path& path) {
  std::lock_guard guard(mutex_);
  for (auto it = locks_.begin(); it != locks_.end();) {
    it = it->second.expired() ? locks_.erase(it) : std::next(it);
  }
  std::weak_ptr<std::mutex>& slot = locks_[path];
  std::shared_ptr<std::mutex> lock = slot.lock();
  if (!lock) {
    lock = std::make_shared<std::mutex>();
    slot = lock;
  }
  return lock;
}

}  // namespace korvane::base
