/*
 * Finds out from /proc which program a process runs, looking through Wine: when the exe link names
 * a Wine loader, the program is the first command line argument ending in .exe. Small readers
 * fetch links and NUL-separated files, and parsers that work on text alone pick out the image, the
 * desktop argument and the prefix. The search for the game combines them, comparing the prefix of
 * one process with those of the others that run the game's image. Nothing is kept between calls,
 * so an answer holds only for the moment its files were read.
 */
#include "platform/linux/x11_window_owner.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>

#include "platform/window_detector.h"

namespace korvane::platform {
namespace {

// A command line long enough to hold any image path; the rest is arguments.
constexpr std::size_t kMaxCmdlineBytes = 64 * 1024;

bool ends_with_exe(std::string_view text) {
  constexpr std::string_view kSuffix = ".exe";
  if (text.size() < kSuffix.size()) return false;
  std::string_view tail = text.substr(text.size() - kSuffix.size());
  for (std::size_t i = 0; i < kSuffix.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kSuffix[i]) return false;
  }
  return true;
}

std::optional<std::string> read_link(const std::string& path) {
  std::array<char, PATH_MAX> buffer{};
  ssize_t length = readlink(path.c_str(), buffer.data(), buffer.size());
  // A link that fills the buffer may have been cut short.
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return std::nullopt;
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

// At most `limit` bytes of the file; an argument cut by the limit is dropped.
std::optional<std::string> read_cmdline(const std::string& path, std::size_t limit) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // The extra byte tells a file longer than the limit from one that just fills it.
  std::string bytes(limit + 1, '\0');
  std::size_t filled = 0;
  // A single read may return less than was asked for, so reading goes on until the end of the file
  // or a full buffer.
  while (filled < bytes.size()) {
    ssize_t got = read(fd, bytes.data() + filled, bytes.size() - filled);
    if (got < 0) {
      close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  close(fd);
  if (filled > limit) {
    // Cuts back to the last complete item. With a limit of 8 and "ab", NUL, "cdefghi", the NUL at
    // index 2 is found and 3 bytes stay; with no NUL in range nothing stays.
    std::size_t last_end = bytes.rfind('\0', limit - 1);
    filled = last_end == std::string::npos ? 0 : last_end + 1;
  }
  bytes.resize(filled);
  return bytes;
}

// Only the text is folded to lower case, so the prefix must be given in lower case.
bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// Each NUL-separated item of a /proc file in turn, until `visit` answers true.
template <typename Visit>
bool any_item(std::string_view items, Visit visit) {
  while (!items.empty()) {
    const std::size_t end = items.find('\0');
    // Without a closing NUL, end is npos and substr takes the rest, so an unterminated last item
    // is visited too.
    if (visit(items.substr(0, end))) return true;
    if (end == std::string_view::npos) break;
    items.remove_prefix(end + 1);
  }
  return false;
}

std::optional<std::string> normalized(std::string path) {
  if (path.empty() || path.front() != '/') return std::nullopt;
  // Works on the text alone, without resolving symbolic links: "/home/u/x/../.wine/" becomes
  // "/home/u/.wine" once the final slash is dropped. This lets prefixes be compared as strings.
  std::string out = std::filesystem::path(path).lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::optional<std::string> prefix_of(long pid) {
  // The environment of the process as it started: how Wine found its prefix.
  std::optional<std::string> environ =
      read_cmdline("/proc/" + std::to_string(pid) + "/environ", kMaxCmdlineBytes);
  if (!environ) return std::nullopt;
  return wine_prefix_from_environment(*environ);
}

bool runs_wine_image(long pid, bool (*wanted)(std::string_view image)) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::optional<std::string> exe = read_link(proc + "/exe");
  if (!exe || !is_wine_loader(*exe)) return false;
  std::optional<std::string> cmdline = read_cmdline(proc + "/cmdline", kMaxCmdlineBytes);
  if (!cmdline) return false;
  std::optional<std::string> image = wine_image_path(*cmdline);
  return image && wanted(*image);
}

}  // namespace

std::optional<std::string> wine_prefix_from_environment(std::string_view environ) {
  std::optional<std::string> prefix;
  std::optional<std::string> home;
  any_item(environ, [&](std::string_view item) {
    // The visitor answers false to see every item, so the last duplicate wins. A WINEPREFIX that
    // is not an absolute path normalizes to none and leaves the choice to HOME.
    if (item.starts_with("WINEPREFIX=")) prefix = normalized(std::string(item.substr(11)));
    if (item.starts_with("HOME=")) home = std::string(item.substr(5));
    return false;
  });
  if (prefix) return prefix;
  if (home) return normalized(*home + "/.wine");
  return std::nullopt;
}

bool has_desktop_argument(std::string_view cmdline) {
  return any_item(cmdline, [](std::string_view argument) {
    return starts_with_ignoring_ascii_case(argument, "/desktop") &&
           (argument.size() == 8 || argument[8] == '=');
  });
}

bool is_wine_virtual_desktop(long pid) {
  if (pid <= 0) return false;
  if (!runs_wine_image(pid, [](std::string_view image) {
        const std::string_view name = exe_file_name(image);
        // The name must have exactly the 12 characters of "explorer.exe", which turns the prefix
        // test into a full comparison.
        return name.size() == 12 && starts_with_ignoring_ascii_case(name, "explorer.exe");
      })) {
    return false;
  }
  std::optional<std::string> cmdline =
      read_cmdline("/proc/" + std::to_string(pid) + "/cmdline", kMaxCmdlineBytes);
  return cmdline && has_desktop_argument(*cmdline);
}

bool game_runs_in_prefix_of(long pid) {
  const std::optional<std::string> prefix = prefix_of(pid);
  // Leaving here also protects the comparison in the loop: two missing prefixes would compare
  // equal.
  if (!prefix) return false;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return false;
  bool found = false;
  while (dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const long other = std::strtol(entry->d_name, &end, 10);
    // Entries that are not processes drop out: "self" converts to 0, and a name with letters after
    // its digits leaves end before the terminator.
    if (other <= 0 || *end != '\0' || other == pid) continue;
    if (!runs_wine_image(other, [](std::string_view image) { return is_game_exe(image); })) {
      continue;
    }
    if (prefix_of(other) == prefix) {
      found = true;
      // Leaves the loop instead of returning, so that the directory is closed.
      break;
    }
  }
  closedir(proc);
  return found;
}

bool is_wine_loader(std::string_view exe_path) {
  return exe_file_name(exe_path).starts_with("wine");
}

std::optional<std::string> wine_image_path(std::string_view cmdline) {
  while (!cmdline.empty()) {
    std::size_t end = cmdline.find('\0');
    std::string_view argument = cmdline.substr(0, end);
    if (ends_with_exe(argument)) return std::string(argument);
    if (end == std::string_view::npos) break;
    cmdline.remove_prefix(end + 1);
  }
  return std::nullopt;
}

std::optional<std::string> process_image_path(long pid) {
  if (pid <= 0) return std::nullopt;
  std::string proc = "/proc/" + std::to_string(pid);
  std::optional<std::string> exe = read_link(proc + "/exe");
  if (!exe) return std::nullopt;
  if (is_wine_loader(*exe)) {
    std::optional<std::string> cmdline = read_cmdline(proc + "/cmdline", kMaxCmdlineBytes);
    if (cmdline) {
      if (std::optional<std::string> image = wine_image_path(*cmdline)) return image;
    }
  }
  // Also reached for a Wine loader whose command line is unreadable or names no .exe; the answer
  // is then the loader's own path.
  return exe;
}

}  // namespace korvane::platform
