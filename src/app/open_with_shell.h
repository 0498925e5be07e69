#pragma once
// Opening a web link or one of the program's own folders with the desktop's handler for it,
// without waiting and without telling the caller how it went. Only http, https and mailto
// addresses and existing folders inside the data folder are opened; the target reaches the
// launcher whole, as one item, and no command interpreter reads it.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/application.h"

namespace korvane::app {

// Starts the handler for one target; false when none could be started.
using ShellLauncher = std::function<bool(std::string_view target)>;

// What is handed to the launcher for this target: the address as given, or the folder's
// resolved path (so a link changed after the test is not followed); none when refused.
std::optional<std::string> shell_open_target(std::string_view target,
                                             const std::optional<std::filesystem::path>& data_dir);

// Without an application state no folder is opened, only addresses.
void open_with_shell(const AppHandle& app, std::string_view target);
void open_with_shell(const AppHandle& app, std::string_view target, const ShellLauncher& launcher);
// The same for a data folder given by the caller (none: only addresses).
void open_with_shell(const std::optional<std::filesystem::path>& data_dir, std::string_view target,
                     const ShellLauncher& launcher);

}  // namespace korvane::app
