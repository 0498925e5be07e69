#pragma once
// Opening an address or a local path with the desktop's handler for it (the default browser,
// the mail program, the file manager). The target is handed over whole, as one item: no
// command interpreter ever reads it.

#include <string_view>

namespace korvane::platform {

// Starts the handler and returns without waiting for it. False when no handler could be
// started (no handler registered, or a target that is neither an address nor a path).
bool open_with_system_handler(std::string_view target);

}  // namespace korvane::platform
