/*
 * Renders packets as log text: a fixed header, then a line of time stamp, stream key and hex
 * payload for each packet. Line stamps use the default offset of packet_log_stamp, whereas
 * packet_log_name follows the machine's own time zone.
 */
#include "support/packet_log_text.h"

#include <fmt/format.h>

#include <ctime>

#include "logging/packet_log.h"

namespace korvane::testing {

std::string packet_log_stamp(std::int64_t ms, int offset_minutes) {
  const std::int64_t local = ms + std::int64_t{offset_minutes} * 60'000;
  // Floor division, so times before 1970 come out right too.
  std::int64_t days = local / 86'400'000;
  std::int64_t in_day = local % 86'400'000;
  // For a local time of -1 ms, division gives day 0 and remainder -1; this turns them into day -1
  // and 86'399'999, the last millisecond of 1969.
  if (in_day < 0) {
    in_day += 86'400'000;
    --days;
  }
  // Civil date of a day count (Howard Hinnant's algorithm).
  const std::int64_t z = days + 719'468;
  // An era is 400 years, or 146'097 days; the subtraction for negative z makes this division round
  // down as well.
  const std::int64_t era = (z >= 0 ? z : z - 146'096) / 146'097;
  const std::int64_t doe = z - era * 146'097;
  const std::int64_t yoe = (doe - doe / 1'460 + doe / 36'524 - doe / 146'096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  // The computed year starts in March, so January and February (mp 10 and 11) belong to the next
  // calendar year.
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  // The sign is printed on its own, so hours and minutes come from the absolute value: -90 becomes
  // -01:30.
  const int offset = offset_minutes < 0 ? -offset_minutes : offset_minutes;
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}000000{}{:02}:{:02}", year, month,
                     day, in_day / 3'600'000, in_day / 60'000 % 60, in_day / 1'000 % 60,
                     in_day % 1'000, offset_minutes < 0 ? '-' : '+', offset / 60, offset % 60);
}

std::string packet_log_name(std::int64_t ms) {
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  char stamp[32] = {};
  std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &local);
  return fmt::format("packets_{}.txt", stamp);
}

std::string packet_log_line(const LoggedPacket& packet) {
  std::string line = packet_log_stamp(packet.time_ms) + "|" + packet.key + "|";
  logging::hex_upper(packet.payload, line);
  line += "\n";
  return line;
}

std::string packet_log_text(const std::vector<LoggedPacket>& packets) {
  std::string text =
      "# Packet capture started\n"
      "# Format: TIMESTAMP|STREAMKEY|HEX_DATA\n"
      "\n";
  for (const LoggedPacket& packet : packets) text += packet_log_line(packet);
  return text;
}

}  // namespace korvane::testing
