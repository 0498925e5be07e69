/*
 * Decides whether packet capture is blocked and turns the reason into the texts and JSON that
 * report it. The probe gathers two facts about the process and hands them to a pure decision
 * function. The resulting block, together with the program's path, goes into the notice builder,
 * whose result the JSON writer prints. A shell command is part of the notice only when permission
 * is the cause, and its absence is written as null.
 */
#include "app/capture_notice.h"

#include <filesystem>
#include <system_error>

#include "capture/pcap_api.h"
#include "platform/process_privileges.h"

namespace korvane::app {

// When both conditions fail, the library is the one reported: (false, false) gives Library, (true,
// false) gives Permission.
std::optional<CaptureBlock> capture_block(bool library_loads, bool may_capture) {
  if (!library_loads) return CaptureBlock::Library;
  if (!may_capture) return CaptureBlock::Permission;
  return std::nullopt;
}

std::optional<CaptureBlock> probe_capture_block() {
  const bool library = capture::npcap_available();
  // The privilege check is skipped when the library is absent, since its answer could not change
  // the result.
  return capture_block(library, library && platform::is_process_elevated());
}

std::string setcap_command(const std::string& program_path) {
  // Single quotes keep every byte as it is; a quote inside ends, escapes and reopens them.
  std::string quoted = "'";
  // For example, /opt/it's/m becomes '/opt/it'\''s/m', which the shell reads back as the original
  // single word.
  for (char c : program_path) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += "'";
  // Only the right to open capture devices, permitted and not in effect: the program raises it
  // while it opens one (platform/capture_rights.h); it needs no other.
  return "sudo setcap cap_net_raw=p " + quoted;
}

std::string running_program_path() {
  std::error_code error;
  // The error_code overload reports a failed read without throwing; the caller then gets an empty
  // path.
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

CaptureOffNotice capture_off_notice(CaptureBlock block, const std::string& program_path) {
  CaptureOffNotice notice;
  notice.block = block;
  if (block == CaptureBlock::Library) {
    notice.log_line = "libpcap is not installed \u2014 packet capture disabled";
    notice.message =
        "Capture is off: the packet-capture library libpcap is not installed (Debian package "
        "libpcap0.8).";
    return notice;
  }
  // An empty path still gives a complete command, with the bare program name in its place.
  const std::string path = program_path.empty() ? "korvane_dps_meter" : program_path;
  // Set before the log line is built, because that line dereferences it.
  notice.command = setcap_command(path);
  notice.log_line =
      "Packet capture needs root or the CAP_NET_RAW capability \u2014 packet capture disabled; "
      "allow it once with: " +
      *notice.command;
  notice.message =
      "Capture is off: this program may not capture packets. Allow it once with this command, "
      "then start the meter again:";
  return notice;
}

void write_capture_off(json::JsonWriter& out, const CaptureOffNotice& notice) {
  out.open_object();
  out.key("command");
  if (notice.command) {
    out.string(*notice.command);
  } else {
    out.null();
  }
  out.key("message");
  out.string(notice.message);
  out.key("reason");
  out.string(notice.block == CaptureBlock::Library ? "library" : "permission");
  out.close_object();
}

}  // namespace korvane::app
