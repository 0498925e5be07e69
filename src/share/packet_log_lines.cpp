/*
 * Reads packet logs back into packets that can be replayed, and lists and dates the log files.
 * parse_packet_log_file cuts a file into lines chunk by chunk and passes each to
 * parse_packet_log_line. Failures have two levels: a line that is no packet is skipped, while a
 * failed open or read, or bytes that are not UTF-8, fail the whole file. The opening time comes
 * from the file name alone, without touching the file.
 */
#include "share/packet_log_lines.h"

#include <algorithm>
#include <ctime>
#include <variant>

#include "base/file_io.h"
#include "logging/logger.h"
#include "logging/outside_file.h"
#include "logging/packet_log.h"
#include "logging/packet_log_line.h"
#include "share/share_paths.h"

namespace korvane::share {
namespace {

constexpr const char* kNotUtf8 = "stream did not contain valid UTF-8";
constexpr std::size_t kReadChunk = 1 << 20;

std::string read_error(const std::filesystem::path& path, const std::string& why) {
  return path.string() + ": " + why;
}

}  // namespace

std::optional<ReplayPacket> parse_packet_log_line(std::string_view line) {
  const std::optional<logging::PacketLogFields> fields = logging::split_packet_log_line(line);
  if (!fields) return std::nullopt;
  const std::optional<std::int64_t> time_ms = parse_rfc3339_ms(fields->time);
  if (!time_ms) return std::nullopt;
  // The payload as the log wrote it: hex digit pairs and nothing else.
  const std::string_view hex = fields->payload;
  if (hex.empty() || hex.size() % 2 != 0) return std::nullopt;
  ReplayPacket packet;
  // Comparing the sizes holds the decoder to the whole payload: the 4 digits "0a1b" must give
  // exactly 2 bytes.
  if (!logging::decode_hex_payload_into(hex, packet.bytes) ||
      packet.bytes.size() * 2 != hex.size()) {
    return std::nullopt;
  }
  packet.label = fields->key;
  packet.time_ms = *time_ms;
  return packet;
}

PacketLogRead parse_packet_log_file(const std::filesystem::path& path) {
  PacketLogRead read;
  // Drops the packets gathered so far, so a result with an error never carries a partial log. It
  // moves read out, so the caller must return at once.
  const auto fail = [&](const std::string& why) {
    read.packets.clear();
    read.error = read_error(path, why);
    return std::move(read);
  };
  auto opened = base::InputFile::open(path, logging::kMaxPacketLogBytes);
  if (auto* failure = std::get_if<base::ReadFailure>(&opened)) {
    static auto& log = logging::logger_for(kShareTarget);
    logging::warn_if_refused(log, path, *failure);
    return fail(failure->message);
  }
  base::InputFile& file = std::get<base::InputFile>(opened);

  std::string buffer;
  std::vector<char> chunk(kReadChunk);
  // False means bad UTF-8 only. A line that does not parse as a packet still gives true and is
  // passed over.
  const auto take_line = [&](std::string_view line) {
    if (!logging::is_utf8_text(line)) return false;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (std::optional<ReplayPacket> packet = parse_packet_log_line(line)) {
      read.packets.push_back(std::move(*packet));
    }
    return true;
  };
  for (;;) {
    auto piece = file.read_some(chunk);
    if (auto* failure = std::get_if<base::ReadFailure>(&piece)) return fail(failure->message);
    const std::size_t got = std::get<std::size_t>(piece);
    if (got == 0) break;
    // A line feed never occurs inside a UTF-8 sequence, so checking line by line checks
    // the whole file. An unfinished line waits in buffer for the next chunk.
    std::string_view view(chunk.data(), got);
    // With the chunks "ab\ncd" and "ef\n", the first pass takes "ab" and leaves "cd" in buffer;
    // the second completes it to "cdef".
    for (std::size_t newline = view.find('\n'); newline != std::string_view::npos;
         newline = view.find('\n')) {
      bool ok;
      // A line that lies wholly within the chunk is read in place, without a copy.
      if (buffer.empty()) {
        ok = take_line(view.substr(0, newline));
      } else {
        buffer.append(view.substr(0, newline));
        ok = take_line(buffer);
        buffer.clear();
      }
      if (!ok) return fail(kNotUtf8);
      view.remove_prefix(newline + 1);
    }
    buffer.append(view);
  }
  // The last line may end without a line feed, so what is left in buffer still counts as a line.
  if (!take_line(buffer)) return fail(kNotUtf8);
  return read;
}

std::optional<std::int64_t> packet_log_opened_ms(const std::filesystem::path& path) {
  constexpr std::string_view kPrefix = "packets_";
  constexpr std::string_view kSuffix = ".txt";
  // stamp is a view into this string, so the string must be kept for as long as stamp is used.
  const std::string name = path.filename().string();
  std::string_view stamp(name);
  if (!stamp.starts_with(kPrefix) || !stamp.ends_with(kSuffix)) return std::nullopt;
  stamp.remove_prefix(kPrefix.size());
  stamp.remove_suffix(kSuffix.size());
  // "YYYYMMDD_HHMMSS", then "_N" when the second had a log already.
  constexpr std::size_t kStampSize = 15;
  if (stamp.size() < kStampSize || stamp[8] != '_') return std::nullopt;
  if (stamp.size() > kStampSize) {
    // "_2" passes; a lone "_" or "_2a" does not.
    const std::string_view variant = stamp.substr(kStampSize);
    if (variant.size() < 2 || variant.front() != '_' ||
        variant.find_first_not_of("0123456789", 1) != std::string_view::npos) {
      return std::nullopt;
    }
  }
  const auto number = [&](std::size_t at, std::size_t digits) -> std::optional<int> {
    int value = 0;
    // Checks each character itself, so signs and spaces are refused. The size check above keeps
    // every slice within the stamp.
    for (char c : stamp.substr(at, digits)) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    return value;
  };
  const auto year = number(0, 4), month = number(4, 2), day = number(6, 2);
  const auto hour = number(9, 2), minute = number(11, 2), second = number(13, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  std::tm local{};
  // std::tm counts years from 1900 and months from 0: the year 2000 is stored as 100 and March as
  // 2.
  local.tm_year = *year - 1900;
  local.tm_mon = *month - 1;
  local.tm_mday = *day;
  local.tm_hour = *hour;
  local.tm_min = *minute;
  local.tm_sec = *second;
  // The name holds local time without saying whether summer time applied; -1 leaves mktime to work
  // that out.
  local.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&local);
  // mktime reports failure as -1, so this value cannot be taken as a time.
  if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
  return static_cast<std::int64_t>(seconds) * 1000;
}

std::vector<std::filesystem::path> packet_logs_newest_first(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> logs = logging::list_packet_logs(folder);
  // The reversal gives newest first only because this sort puts the oldest first.
  logging::sort_packet_logs(logs);
  std::reverse(logs.begin(), logs.end());
  return logs;
}

}  // namespace korvane::share
