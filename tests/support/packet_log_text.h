#pragma once
// Raw packet log text as the program writes it, for fixtures made with the frame builders:
//
//   std::string log = packet_log_text({{t0, "Client:7777", roster}, {t1, "Client:7777", hit}});

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "support/frames.h"

namespace korvane::testing {

// "2025-06-01T14:00:40.123000000+09:00": the log's time stamp of ms at a UTC offset.
std::string packet_log_stamp(std::int64_t ms, int offset_minutes = 540);

// "packets_20250601_140000.txt": the name the program gives a log opened at ms, in local time.
std::string packet_log_name(std::int64_t ms);

struct LoggedPacket {
  std::int64_t time_ms = 0;
  std::string key = "Client:7777";
  Bytes payload;
};

// One packet line with its line feed.
std::string packet_log_line(const LoggedPacket& packet);
// The two header lines, the blank line and one line per packet.
std::string packet_log_text(const std::vector<LoggedPacket>& packets);

}  // namespace korvane::testing
