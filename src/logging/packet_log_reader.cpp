#include "logging/packet_log_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace korvane::logging {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

constexpr const char* kNotUtf8 = "stream did not contain valid UTF-8";
constexpr const char* kNotRegularFile = "Not a regular file";
constexpr std::size_t kReadChunk = 1 << 20;

// Closes the descriptor on every way out.
class LogFile {
 public:
  explicit LogFile(int fd) : fd_(fd) {}
  ~LogFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

}  // namespace

bool parse_log_line_into(std::string_view line, std::optional<std::int64_t>& time_ms,
                         std::vector<std::uint8_t>& payload) {
  const std::optional<PacketLogFields> fields = split_packet_log_line(line);
  if (!fields || !decode_hex_payload_into(fields->payload, payload)) return false;
  time_ms = parse_log_timestamp(fields->time);
  return true;
}

std::optional<LogLine> parse_log_line(std::string_view line) {
  LogLine parsed;
  if (!parse_log_line_into(line, parsed.time_ms, parsed.payload)) return std::nullopt;
  return parsed;
}

ReadResult read_packet_log(const std::filesystem::path& path, const PacketSink& on_packet) {
  ReadResult result;
  auto fail = [&](std::string text) {
    result.error = std::move(text);
    return result;
  };
  // One open for both passes; without O_NONBLOCK a FIFO would block here waiting for a writer.
  LogFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!file.valid()) return fail(std::strerror(errno));
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return fail(std::strerror(errno));
  if (S_ISDIR(info.st_mode)) return fail(std::strerror(EISDIR));
  // A FIFO or a device never ends (or blocks); only a plain file is a log.
  if (!S_ISREG(info.st_mode)) return fail(kNotRegularFile);

  // First pass: the bytes must be UTF-8 before anything is handed on, so a bad file feeds
  // nothing. The second pass reads exactly as many bytes as were checked.
  std::vector<char> buffer(kReadChunk);
  std::uint64_t checked = 0;
  {
    Utf8Validator validator;
    for (;;) {
      const ssize_t n = ::read(file.get(), buffer.data(), buffer.size());
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail(std::strerror(errno));
      }
      if (!validator.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)))) {
        return fail(kNotUtf8);
      }
      checked += static_cast<std::uint64_t>(n);
    }
    if (!validator.finished()) return fail(kNotUtf8);
  }
  if (::lseek(file.get(), 0, SEEK_SET) != 0) return fail(std::strerror(errno));

  std::optional<std::int64_t> last_time;
  std::vector<std::uint8_t> payload;
  bool first_line = true;
  const auto on_line = [&](std::string_view view) {
    if (first_line) {
      while (view.starts_with(kBom)) view.remove_prefix(kBom.size());
      first_line = false;
    }
    std::optional<std::int64_t> time_ms;
    if (!parse_log_line_into(view, time_ms, payload)) return;
    if (time_ms) last_time = time_ms;
    ++result.packets;
    on_packet(last_time, payload);
  };

  // Lines are cut from the buffer in place; an over-long line is dropped as it is read, so
  // one line without a newline cannot fill memory.
  std::size_t start = 0;
  std::size_t filled = 0;
  bool skipping = false;
  std::uint64_t remaining = checked;
  for (;;) {
    while (start < filled) {
      const void* newline = std::memchr(buffer.data() + start, '\n', filled - start);
      if (newline == nullptr) break;
      const std::size_t at =
          static_cast<std::size_t>(static_cast<const char*>(newline) - buffer.data());
      if (skipping || at - start > kMaxLogLineLength) {
        first_line = false;
      } else {
        on_line(std::string_view(buffer.data() + start, at - start));
      }
      skipping = false;
      start = at + 1;
    }
    if (remaining == 0) {
      if (!skipping && start < filled && filled - start <= kMaxLogLineLength) {
        on_line(std::string_view(buffer.data() + start, filled - start));
      }
      break;
    }
    if (skipping) {
      start = filled = 0;
    } else {
      std::memmove(buffer.data(), buffer.data() + start, filled - start);
      filled -= start;
      start = 0;
      if (filled > kMaxLogLineLength) {
        skipping = true;
        first_line = false;
        filled = 0;
      }
    }
    if (buffer.size() - filled < kReadChunk) buffer.resize(filled + kReadChunk);
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(kReadChunk, remaining));
    const ssize_t n = ::read(file.get(), buffer.data() + filled, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(std::strerror(errno));
    }
    // A file cut short since the first pass ends here.
    if (n == 0) {
      remaining = 0;
      continue;
    }
    filled += static_cast<std::size_t>(n);
    remaining -= static_cast<std::uint64_t>(n);
  }
  return result;
}

std::optional<std::string> check_packet_log(const std::filesystem::path& path) {
  // Non-blocking, so that opening a FIFO returns at once and fstat can refuse it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::string(std::strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::string(std::strerror(errno));
  if (S_ISDIR(info.st_mode)) return std::string(std::strerror(EISDIR));
  if (!S_ISREG(info.st_mode)) return std::string("not a regular file");
  Utf8Validator validator;
  std::string chunk(1 << 16, '\0');
  for (;;) {
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::string(std::strerror(errno));
    }
    if (!validator.feed(std::string_view(chunk.data(), static_cast<std::size_t>(n)))) {
      return std::string(kNotUtf8);
    }
  }
  if (!validator.finished()) return std::string(kNotUtf8);
  return std::nullopt;
}

}  // namespace korvane::logging
