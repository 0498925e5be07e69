#include "base/atomic_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <random>
#include <utility>
#include <variant>

#include "base/file_io.h"

namespace korvane::base {
namespace {

// A temporary's name ends in "." + this many hex digits + this suffix.
constexpr std::size_t kTemporaryTagDigits = 16;
constexpr std::string_view kTemporarySuffix = ".tmp";

// Closes the descriptor on every way out.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor& operator=(Descriptor&&) = delete;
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

// The path's real location, with every link resolved; the error text when there is none.
std::variant<std::filesystem::path, std::string> real_path(const std::filesystem::path& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(
      ::realpath(path.empty() ? "." : path.c_str(), nullptr), &std::free);
  if (!resolved) return os_error_text(errno);
  return std::filesystem::path(resolved.get());
}

// Where a write to the link at `link` goes: the regular file it names, when that lies in the
// link's folder or below it. Anything else is refused, so that a link never carries what is
// written here to a place of its choosing.
std::variant<std::filesystem::path, std::string> file_behind_link(
    const std::filesystem::path& link) {
  struct stat named {};
  if (::stat(link.c_str(), &named) != 0) {
    return errno == ENOENT ? std::string(kLinkToNothingText) : os_error_text(errno);
  }
  if (auto refusal = not_replaceable(named)) return *std::move(refusal);
  auto file = real_path(link);
  if (auto* error = std::get_if<std::string>(&file)) return std::move(*error);
  auto folder = real_path(link.parent_path());
  if (auto* error = std::get_if<std::string>(&folder)) return std::move(*error);
  const std::filesystem::path inside = std::get<std::filesystem::path>(file).lexically_relative(
      std::get<std::filesystem::path>(folder));
  if (inside.empty() || inside == "." || *inside.begin() == "..") {
    return std::string(kLinkLeadsOutText);
  }
  return std::get<std::filesystem::path>(std::move(file));
}

// What a write will replace: the path itself, or the file a link there names (above).
struct WriteDestination {
  std::filesystem::path path;
  // The permission bits the file has now, within kNewFileMode; none for a new file.
  std::optional<mode_t> kept_mode;
};

// Whether the file at `path` (no link) may be replaced: nothing there, or a regular file that
// could be written in place. A folder, a FIFO or a device is left alone (and never opened):
// writing there would not leave a file behind.
std::optional<std::string> check_replaceable(const std::filesystem::path& path,
                                             std::optional<mode_t>& kept_mode) {
  struct stat entry {};
  if (::lstat(path.c_str(), &entry) != 0) {
    return errno == ENOENT ? std::nullopt : std::optional(os_error_text(errno));
  }
  if (auto refusal = not_replaceable(entry)) return refusal;
  // Opened to prove it writable, as a write in place would need; non-blocking, so a FIFO
  // swapped in since never holds the writer up, and what was opened is checked again.
  Descriptor existing(
      ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
  if (!existing.valid()) {
    // A FIFO without a reader refuses the open itself; so does a link swapped in.
    return errno == ENXIO || errno == ELOOP ? std::string(kNotRegularFileText)
                                            : os_error_text(errno);
  }
  struct stat info {};
  if (::fstat(existing.get(), &info) != 0) return os_error_text(errno);
  if (auto refusal = not_replaceable(info)) return refusal;
  kept_mode = info.st_mode & kNewFileMode;
  return std::nullopt;
}

std::variant<WriteDestination, std::string> write_destination(const std::filesystem::path& target) {
  WriteDestination destination{target, std::nullopt};
  struct stat entry {};
  if (::lstat(target.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode)) {
    auto file = file_behind_link(target);
    if (auto* refusal = std::get_if<std::string>(&file)) return std::move(*refusal);
    destination.path = std::get<std::filesystem::path>(std::move(file));
  }
  if (auto refusal = check_replaceable(destination.path, destination.kept_mode)) {
    return *std::move(refusal);
  }
  return destination;
}

// Creates the temporary exclusively and takes its lock, which it keeps while the descriptor
// is open (see remove_stale_temporaries); the error text when it cannot.
std::variant<Descriptor, std::string> create_temporary(const std::filesystem::path& temp) {
  Descriptor fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode));
  if (!fd.valid()) return os_error_text(errno);
  // Only a sweep that took the brand-new file for a dead writer's holds it already; a file
  // system without these locks leaves the file unlocked, and sweeps pass it over.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    return fail_and_remove(temp, errno).value();
  }
  return fd;
}

std::optional<std::string> fill_temporary(Descriptor& fd, const std::filesystem::path& temp,
                                          std::string_view bytes) {
  if (!write_all(fd.get(), bytes) || ::fsync(fd.get()) != 0) return fail_and_remove(temp, errno);
  return std::nullopt;
}

// The name of the file whose temporary `name` is; empty for any other name.
std::string_view temporary_owner(std::string_view name) {
  if (!is_temporary_file_name(name)) return {};
  constexpr std::size_t kTagAndSuffix = 1 + kTemporaryTagDigits + kTemporarySuffix.size();
  return name.substr(1, name.size() - 1 - kTagAndSuffix);
}

// Removes the temporary unless a writer holds it; what is removed is what was looked at.
void remove_unless_held(const std::filesystem::path& path) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
  struct stat opened {};
  if (!fd.valid() || ::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) return;
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return;
  struct stat named {};
  if (::lstat(path.c_str(), &named) != 0 || named.st_dev != opened.st_dev ||
      named.st_ino != opened.st_ino) {
    return;
  }
  ::unlink(path.c_str());
}

// Removes the temporaries no writer holds: every one of `own_name` (the caller writes that
// file, under its lock, so none of its own is in progress), and those of other files last
// written more than min_age ago.
void sweep_temporaries(const std::filesystem::path& folder, std::string_view own_name,
                       std::chrono::seconds min_age) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec);
  if (ec) return;
  const auto now = std::filesystem::file_time_type::clock::now();
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::filesystem::path name = it->path().filename();
    const std::string_view owner = temporary_owner(name.native());
    if (owner.empty()) continue;
    std::error_code entry_error;
    if (!it->is_regular_file(entry_error) || it->is_symlink(entry_error)) continue;
    if (owner != own_name) {
      const auto written = it->last_write_time(entry_error);
      if (entry_error || now - written <= min_age) continue;
    }
    remove_unless_held(it->path());
  }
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
  if (!name.starts_with('.') || !name.ends_with(kTemporarySuffix)) return false;
  // ".", a name of at least one byte, ".", the tag, ".tmp".
  if (name.size() < 1 + 1 + 1 + kTemporaryTagDigits + kTemporarySuffix.size()) return false;
  const std::string_view tag =
      name.substr(name.size() - kTemporarySuffix.size() - kTemporaryTagDigits, kTemporaryTagDigits);
  if (name[name.size() - kTemporarySuffix.size() - kTemporaryTagDigits - 1] != '.') return false;
  return tag.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::optional<std::string> write_temporary_file(const std::filesystem::path& temp,
                                                std::string_view bytes) {
  auto created = create_temporary(temp);
  if (auto* error = std::get_if<std::string>(&created)) return std::move(*error);
  Descriptor& fd = std::get<Descriptor>(created);
  if (auto error = fill_temporary(fd, temp, bytes)) return error;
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
  sweep_temporaries(folder, {}, min_age);
}

std::optional<std::string> write_file_atomically(const std::filesystem::path& target,
                                                 std::string_view bytes) {
  auto resolved = write_destination(target);
  if (auto* refusal = std::get_if<std::string>(&resolved)) return std::move(*refusal);
  const WriteDestination& destination = std::get<WriteDestination>(resolved);
  const std::filesystem::path file_name = destination.path.filename();
  sweep_temporaries(destination.path.parent_path(), file_name.native(), kStaleTemporaryAge);

  const std::filesystem::path temp = temporary_path_for(destination.path);
  auto created = create_temporary(temp);
  if (auto* error = std::get_if<std::string>(&created)) return std::move(*error);
  Descriptor& fd = std::get<Descriptor>(created);
  if (auto error = fill_temporary(fd, temp, bytes)) return error;
  if (destination.kept_mode && ::fchmod(fd.get(), *destination.kept_mode) != 0) {
    return fail_and_remove(temp, errno);
  }
  // The temporary stays held until it has its final name, so a sweep never takes it for a
  // dead writer's; its bytes are on the disk already.
  return replace_with_temporary(temp, destination.path);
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
