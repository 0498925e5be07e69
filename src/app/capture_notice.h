#pragma once
// Why packet capture is off, told as it is on this platform: the capture library libpcap is
// missing, or this program may not capture (not root, no raw-capture capability), with the one
// command that allows it. The log line, the meter's notice and its footer all say the same.

#include <optional>
#include <string>

#include "json/json_writer.h"

namespace korvane::app {

enum class CaptureBlock { Library, Permission };

struct CaptureOffNotice {
  CaptureBlock block = CaptureBlock::Library;
  std::string log_line;                // the ERROR line of set-up
  std::string message;                 // the meter's notice
  std::optional<std::string> command;  // what allows capture, for the user to run
  bool operator==(const CaptureOffNotice&) const = default;
};

// None when capture can run.
std::optional<CaptureBlock> capture_block(bool library_loads, bool may_capture);
// This process: the library loads, the effective user is root or holds CAP_NET_RAW.
std::optional<CaptureBlock> probe_capture_block();

CaptureOffNotice capture_off_notice(CaptureBlock block, const std::string& program_path);
// "sudo setcap cap_net_raw=p '<path>'", the path quoted for a POSIX shell.
std::string setcap_command(const std::string& program_path);
// The running program's file (what setcap must name); empty when it cannot be read.
std::string running_program_path();

// {"command":...|null,"message":...,"reason":"library"|"permission"}, keys in byte order.
void write_capture_off(json::JsonWriter& out, const CaptureOffNotice& notice);

}  // namespace korvane::app
