#include "logging/packet_log_reader.h"

#include <algorithm>
#include <cstring>
#include <variant>

#include "base/file_io.h"
#include "logging/logger.h"
#include "logging/outside_file.h"

namespace korvane::logging {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

constexpr const char* kNotUtf8 = "stream did not contain valid UTF-8";
constexpr const char* kNotRegularFile = "Not a regular file";
constexpr std::size_t kReadChunk = 1 << 20;

// The system's text for a failure ("No such file or directory"), as the replay reports it, or
// not_regular for a file that is not a regular file.
std::string reason_of(const base::ReadFailure& failure, const char* not_regular) {
  return failure.error_number != 0 ? std::string(std::strerror(failure.error_number))
                                   : std::string(not_regular);
}

// Opens a log to replay through the guarded reader: a refused file (not a regular file, a
// folder, above kMaxReplayLogBytes) is named at WARN.
std::variant<base::InputFile, base::ReadFailure> open_log(const std::filesystem::path& path) {
  auto opened = base::InputFile::open(path, kMaxReplayLogBytes);
  if (const auto* failure = std::get_if<base::ReadFailure>(&opened)) {
    static auto& log = logger_for(kLoggerTarget);
    warn_if_refused(log, path, *failure);
  }
  return opened;
}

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
  // One open for both passes.
  auto opened = open_log(path);
  if (const auto* failure = std::get_if<base::ReadFailure>(&opened)) {
    return fail(reason_of(*failure, kNotRegularFile));
  }
  base::InputFile& file = std::get<base::InputFile>(opened);

  // First pass: the bytes must be UTF-8 before anything is handed on, so a bad file feeds
  // nothing. The second pass reads exactly as many bytes as were checked.
  std::vector<char> buffer(kReadChunk);
  std::uint64_t checked = 0;
  {
    Utf8Validator validator;
    for (;;) {
      auto got = file.read_some(buffer);
      if (const auto* failure = std::get_if<base::ReadFailure>(&got)) {
        return fail(reason_of(*failure, kNotRegularFile));
      }
      const std::size_t n = std::get<std::size_t>(got);
      if (n == 0) break;
      if (!validator.feed(std::string_view(buffer.data(), n))) return fail(kNotUtf8);
      checked += n;
    }
    if (!validator.finished()) return fail(kNotUtf8);
  }
  if (auto failure = file.rewind()) return fail(reason_of(*failure, kNotRegularFile));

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
    auto got = file.read_some(std::span(buffer.data() + filled, want));
    if (const auto* failure = std::get_if<base::ReadFailure>(&got)) {
      return fail(reason_of(*failure, kNotRegularFile));
    }
    const std::size_t n = std::get<std::size_t>(got);
    // A file cut short since the first pass ends here.
    if (n == 0) {
      remaining = 0;
      continue;
    }
    filled += n;
    remaining -= n;
  }
  return result;
}

std::optional<std::string> check_packet_log(const std::filesystem::path& path) {
  auto opened = open_log(path);
  if (const auto* failure = std::get_if<base::ReadFailure>(&opened)) {
    return reason_of(*failure, "not a regular file");
  }
  base::InputFile& file = std::get<base::InputFile>(opened);
  Utf8Validator validator;
  std::string chunk(1 << 16, '\0');
  for (;;) {
    auto got = file.read_some(chunk);
    if (const auto* failure = std::get_if<base::ReadFailure>(&got)) {
      return reason_of(*failure, "not a regular file");
    }
    const std::size_t n = std::get<std::size_t>(got);
    if (n == 0) break;
    if (!validator.feed(std::string_view(chunk.data(), n))) return std::string(kNotUtf8);
  }
  if (!validator.finished()) return std::string(kNotUtf8);
  return std::nullopt;
}

}  // namespace korvane::logging
