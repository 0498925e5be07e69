/*
 * Decides whether the process may capture packets: either its effective user is root, or the
 * permitted capability mask in its status text has the raw-network bit. The parsing is kept apart
 * from reading /proc, so it works on any given text; an unreadable file leaves only the root test.
 */
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/process_privileges.h"

namespace korvane::platform {
namespace {

constexpr unsigned kCapNetRaw = 13;

}  // namespace

bool is_elevated_status(std::string_view proc_status, unsigned effective_uid) {
  if (effective_uid == 0) return true;
  constexpr std::string_view kField = "CapPrm:";
  std::size_t at = proc_status.find(kField);
  if (at == std::string_view::npos) return false;
  std::string_view rest = proc_status.substr(at + kField.size());
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  std::uint64_t mask = 0;
  std::size_t digits = 0;
  for (char c : rest) {
    int nibble;
    if (c >= '0' && c <= '9') {
      nibble = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      nibble = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      nibble = c - 'A' + 10;
    } else {
      break;
    }
    // A 64-bit mask has at most 16 hex digits; a longer one would lose its top bits in the shift.
    if (++digits > 16) return false;
    mask = (mask << 4) | static_cast<std::uint64_t>(nibble);
  }
  // For "0000000000002000" the mask is 0x2000, and shifted right by 13 it leaves 1: elevated.
  return digits > 0 && ((mask >> kCapNetRaw) & 1u) != 0;
}

bool is_process_elevated() {
  std::ifstream file("/proc/self/status");
  std::stringstream text;
  text << file.rdbuf();
  return is_elevated_status(text.str(), static_cast<unsigned>(::geteuid()));
}

}  // namespace korvane::platform
