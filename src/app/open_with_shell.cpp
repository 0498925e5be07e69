#include "app/open_with_shell.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "app/app_log.h"
#include "app/app_state.h"
#include "platform/url_launcher.h"

namespace korvane::app {
namespace {

namespace fs = std::filesystem;

bool equals_lowercase(std::string_view text, std::string_view lower) {
  return text.size() == lower.size() &&
         std::equal(text.begin(), text.end(), lower.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

// http://host..., https://host... or mailto:something, the scheme in any letter case.
bool is_openable_address(std::string_view target) {
  const std::size_t colon = target.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view scheme = target.substr(0, colon);
  const std::string_view rest = target.substr(colon + 1);
  if (equals_lowercase(scheme, "mailto")) return !rest.empty();
  if (!equals_lowercase(scheme, "http") && !equals_lowercase(scheme, "https")) return false;
  if (!rest.starts_with("//")) return false;
  const std::string_view authority = rest.substr(2);
  return !authority.empty() && authority.front() != '/' && authority.front() != '?' &&
         authority.front() != '#';
}

// The resolved folder when it exists and lies below the data folder, compared by whole path
// components after both have been resolved (links included), so neither ".." nor a link
// leads out and a sibling such as "<data>-x" does not count.
std::optional<fs::path> folder_inside(std::string_view target, const fs::path& data_dir) {
  const fs::path given(target);
  if (!given.is_absolute()) return std::nullopt;
  std::error_code error;
  const fs::path folder = fs::canonical(given, error);
  if (error || !fs::is_directory(folder, error) || error) return std::nullopt;
  const fs::path root = fs::canonical(data_dir, error);
  if (error) return std::nullopt;
  auto f = folder.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++f) {
    if (f == folder.end() || *f != *r) return std::nullopt;
  }
  if (f == folder.end()) return std::nullopt;  // the data folder itself is not inside it
  return folder;
}

}  // namespace

std::optional<std::string> shell_open_target(std::string_view target,
                                             const std::optional<fs::path>& data_dir) {
  if (target.empty() || target.find('\0') != std::string_view::npos) return std::nullopt;
  if (is_openable_address(target)) return std::string(target);
  if (!data_dir) return std::nullopt;
  if (auto folder = folder_inside(target, *data_dir)) return folder->string();
  return std::nullopt;
}

void open_with_shell(const AppHandle& app, std::string_view target) {
  open_with_shell(app, target, platform::open_with_system_handler);
}

void open_with_shell(const AppHandle& app, std::string_view target, const ShellLauncher& launcher) {
  std::optional<fs::path> data_dir;
  if (auto state = app->state()) data_dir = state->data_dir;
  open_with_shell(data_dir, target, launcher);
}

void open_with_shell(const std::optional<fs::path>& data_dir, std::string_view target,
                     const ShellLauncher& launcher) {
  const std::optional<std::string> accepted = shell_open_target(target, data_dir);
  if (!accepted) {
    app_log().debug("not opened (neither a web address nor a folder of the program): {}", target);
    return;
  }
  // A handler that cannot be started is not reported.
  (void)launcher(*accepted);
}

}  // namespace korvane::app
