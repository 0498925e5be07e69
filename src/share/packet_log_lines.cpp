#include "share/packet_log_lines.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <variant>

#include "base/file_io.h"
#include "base/unicode_text.h"
#include "logging/logger.h"
#include "logging/outside_file.h"
#include "logging/packet_log.h"
#include "logging/packet_log_reader.h"
#include "share/share_paths.h"

namespace korvane::share {
namespace {

constexpr const char* kNotUtf8 = "stream did not contain valid UTF-8";
constexpr std::size_t kReadChunk = 1 << 20;

bool is_ascii_space(unsigned char c) {
  return c == ' ' || (c >= 0x09 && c <= 0x0D);
}

// White space off both ends; ASCII at once, the rest by the Unicode property.
std::string_view trim(std::string_view text) {
  while (!text.empty() && is_ascii_space(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  while (!text.empty() && is_ascii_space(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  if (!text.empty() && (static_cast<unsigned char>(text.front()) >= 0x80 ||
                        static_cast<unsigned char>(text.back()) >= 0x80)) {
    const std::string_view inner = base::trim_unicode_whitespace(text);
    if (inner.size() != text.size()) return trim(inner);
  }
  return text;
}

bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if ((word & 0x8080'8080'8080'8080ull) != 0) break;
  }
  for (; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) return base::is_valid_utf8(text.substr(i));
  }
  return true;
}

// Exactly `count` decimal digits at text[at...].
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

bool is_leap_year(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

constexpr std::array<std::int8_t, 256> kHexValues = [] {
  std::array<std::int8_t, 256> table{};
  table.fill(-1);
  for (int c = '0'; c <= '9'; ++c) table[c] = static_cast<std::int8_t>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) table[c] = static_cast<std::int8_t>(c - 'a' + 10);
  for (int c = 'A'; c <= 'F'; ++c) table[c] = static_cast<std::int8_t>(c - 'A' + 10);
  return table;
}();

bool decode_hex(std::string_view text, std::vector<std::uint8_t>& out) {
  out.resize(text.size() / 2);
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int high = kHexValues[in[2 * i]];
    const int low = kHexValues[in[2 * i + 1]];
    if ((high | low) < 0) return false;
    out[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return true;
}

std::string read_error(const std::filesystem::path& path, const std::string& why) {
  return path.string() + ": " + why;
}

}  // namespace

std::optional<std::int64_t> parse_rfc3339_ms(std::string_view t) {
  // YYYY-MM-DDTHH:MM:SS, then an optional fraction, then the offset.
  if (t.size() < 20 || t[4] != '-' || t[7] != '-' || t[13] != ':' || t[16] != ':') {
    return std::nullopt;
  }
  if (t[10] != 'T' && t[10] != 't' && t[10] != ' ') return std::nullopt;
  const auto year = digits(t, 0, 4), month = digits(t, 5, 2), day = digits(t, 8, 2);
  const auto hour = digits(t, 11, 2), minute = digits(t, 14, 2), second = digits(t, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  if (*month < 1 || *month > 12 || *day < 1 || *day > days_in_month(*year, *month)) {
    return std::nullopt;
  }
  // A leap second (60) counts as the first second of the next minute.
  if (*hour > 23 || *minute > 59 || *second > 60) return std::nullopt;

  std::size_t p = 19;
  std::int64_t millis = 0;
  if (p < t.size() && t[p] == '.') {
    const std::size_t first = ++p;
    while (p < t.size() && t[p] >= '0' && t[p] <= '9') {
      if (p - first < 3) millis = millis * 10 + (t[p] - '0');
      ++p;
    }
    if (p == first) return std::nullopt;
    for (std::size_t shown = p - first; shown < 3; ++shown) millis *= 10;
  }
  std::int64_t offset_minutes = 0;
  if (p < t.size() && (t[p] == 'Z' || t[p] == 'z')) {
    ++p;
  } else if (p < t.size() && (t[p] == '+' || t[p] == '-')) {
    const auto offset_hours = digits(t, p + 1, 2);
    const auto offset_mins = digits(t, p + 4, 2);
    if (!offset_hours || !offset_mins || p + 3 >= t.size() || t[p + 3] != ':' ||
        *offset_hours > 23 || *offset_mins > 59) {
      return std::nullopt;
    }
    offset_minutes = *offset_hours * 60 + *offset_mins;
    if (t[p] == '-') offset_minutes = -offset_minutes;
    p += 6;
  } else {
    return std::nullopt;
  }
  if (p != t.size()) return std::nullopt;
  const std::optional<std::int64_t> days = logging::days_from_civil(*year, *month, *day);
  if (!days) return std::nullopt;
  const std::int64_t seconds =
      *days * 86'400 + *hour * 3'600 + (*minute - offset_minutes) * 60 + *second;
  return seconds * 1'000 + millis;
}

std::optional<ReplayPacket> parse_packet_log_line(std::string_view line) {
  line = trim(line);
  if (line.empty() || line.front() == '#') return std::nullopt;
  const std::size_t first = line.find('|');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = line.find('|', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const std::optional<std::int64_t> time_ms = parse_rfc3339_ms(trim(line.substr(0, first)));
  if (!time_ms) return std::nullopt;
  const std::string_view hex = line.substr(second + 1);
  if (hex.empty() || hex.size() % 2 != 0) return std::nullopt;
  ReplayPacket packet;
  if (!decode_hex(hex, packet.bytes)) return std::nullopt;
  packet.label = line.substr(first + 1, second - first - 1);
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
    if (!valid_utf8(line)) return false;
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
