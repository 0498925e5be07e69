#pragma once
// The executable of the process that owns an X window, named as the game's own platform
// would name it: a Wine or Proton process runs a Windows image ("...\AION2.exe"), which only
// its command line tells; any other process is its /proc/<pid>/exe.

#include <optional>
#include <string>
#include <string_view>

namespace korvane::platform {

// Reads /proc/<pid>/exe (and, for a Wine loader, /proc/<pid>/cmdline, at most 64 KiB).
// None when the process is gone or its files cannot be read.
std::optional<std::string> process_image_path(long pid);

// True for the executables that load Windows programs: a file name starting with "wine"
// (wine, wine64, wine-preloader, wine64-preloader, also in Proton's folders).
bool is_wine_loader(std::string_view exe_path);

// The first argument of a NUL-separated command line that ends in ".exe" (ASCII case
// ignored), as it stands (a Windows or Unix path); none when no argument does.
std::optional<std::string> wine_image_path(std::string_view cmdline);

// A game inside a Wine virtual desktop ("wine explorer /desktop=NAME,WxH game.exe") has no
// window of its own: the desktop's window belongs to Wine's explorer.exe, and the game's
// process runs in the same Wine prefix.
// True when the process is Wine's explorer.exe running a virtual desktop.
bool is_wine_virtual_desktop(long pid);
// True when a process whose Windows image is the game's runs in the process's Wine prefix.
bool game_runs_in_prefix_of(long pid);

// WINEPREFIX of a NUL-separated environment, else HOME's ".wine"; none without either.
std::optional<std::string> wine_prefix_from_environment(std::string_view environ);
// An argument "/desktop" or "/desktop=..." (ASCII case ignored) in a NUL-separated command line.
bool has_desktop_argument(std::string_view cmdline);

}  // namespace korvane::platform
