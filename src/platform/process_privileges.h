#pragma once
// Whether this process may capture packets: the effective user is root, or the raw-socket
// capability is in the permitted set (it is in effect only while a device is opened, see
// platform/capture_rights.h).

#include <string_view>

namespace korvane::platform {

bool is_process_elevated();

// The rule over the text of /proc/self/status (its CapPrm line) and the effective user id.
bool is_elevated_status(std::string_view proc_status, unsigned effective_uid);

}  // namespace korvane::platform
