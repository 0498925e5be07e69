#include "platform/linux/x11_window_owner.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <array>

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
  std::string bytes(limit + 1, '\0');
  std::size_t filled = 0;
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
    std::size_t last_end = bytes.rfind('\0', limit - 1);
    filled = last_end == std::string::npos ? 0 : last_end + 1;
  }
  bytes.resize(filled);
  return bytes;
}

}  // namespace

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
  return exe;
}

}  // namespace korvane::platform
