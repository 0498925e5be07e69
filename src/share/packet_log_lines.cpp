#include "share/packet_log_lines.h"

#include <algorithm>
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
    for (std::size_t newline = view.find('\n'); newline != std::string_view::npos;
         newline = view.find('\n')) {
      bool ok;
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
  if (!take_line(buffer)) return fail(kNotUtf8);
  return read;
}

std::vector<std::filesystem::path> packet_logs_newest_first(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> logs = logging::list_packet_logs(folder);
  logging::sort_packet_logs(logs);
  std::reverse(logs.begin(), logs.end());
  return logs;
}

}  // namespace korvane::share
