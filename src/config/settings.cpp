#include "config/settings.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <utility>

#include "base/atomic_file.h"
#include "base/file_io.h"
#include "base/unicode_text.h"
#include "json/json_record.h"
#include "logging/logger.h"
#include "logging/outside_file.h"

namespace korvane::config {
namespace {

constexpr std::size_t kInitialFileCapacity = 128;

std::optional<std::string> read_utf8_file(const std::filesystem::path& path) {
  static auto& log = logging::logger_for(kSettingsTarget);
  auto read = logging::read_outside_file(log, path, kMaxSettingsFileBytes);
  auto* text = std::get_if<std::string>(&read);
  if (text == nullptr || !base::is_valid_utf8(*text)) return std::nullopt;
  return std::move(*text);
}

// The object of string values; anything else (another type, a second value, a BOM, text that
// is not UTF-8) gives nothing.
std::optional<SettingsEntries> parse_settings_text(std::string_view text) {
  if (!base::is_valid_utf8(text)) return std::nullopt;
  auto parsed = json::read_json_text<std::map<std::string, std::string>>(text);
  if (!parsed) return std::nullopt;
  return SettingsEntries(parsed->begin(), parsed->end());
}

// What a load finds at the path.
struct SettingsFile {
  bool exists = false;
  SettingsEntries entries;
  // Why a file that is there could not be read, as the notice says it.
  std::optional<std::string> kept;
};

SettingsFile read_settings_file(const std::filesystem::path& path) {
  auto read = base::read_whole_file(path, kMaxSettingsFileBytes);
  if (const auto* failure = std::get_if<base::ReadFailure>(&read)) {
    if (!failure->refused && failure->error_number == ENOENT) return {};
    // Replacing it would lose whatever it holds: it stays as it is.
    return {.exists = true,
            .entries = {},
            .kept = fmt::format("Refused to read {}: {}; it is kept as it is, and setting "
                                "changes last only until the meter closes",
                                path.string(), failure->message)};
  }
  return {.exists = true,
          .entries = parse_settings_text(std::get<std::string>(read)).value_or(SettingsEntries{}),
          .kept = std::nullopt};
}

SettingsEntries migrate_legacy_settings() {
  const char* appdata = std::getenv("APPDATA");
  if (appdata == nullptr || !base::is_valid_utf8(appdata)) return {};
  auto text = read_utf8_file(std::filesystem::path(appdata) / "Morvith" / "settings.properties");
  if (!text) return {};
  return parse_legacy_properties(*text);
}

// A failed write leaves the previous file and keeps the map in memory: a change that will not
// survive a restart leaves a trace. A kept file was named once, at load.
bool save_or_warn(SettingsStore& store) {
  if (store.kept_file_notice()) return false;
  if (auto error = save_settings(store)) {
    static auto& log = logging::logger_for(kSettingsTarget);
    log.warn("Could not write {}: {}", store.path().string(), *error);
    return false;
  }
  return true;
}

}  // namespace

SettingsEntries parse_legacy_properties(std::string_view text) {
  SettingsEntries entries;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    line = base::trim_unicode_whitespace(line);
    if (line.empty() || line.front() == '#' || line.front() == '!') continue;
    std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    entries.insert_or_assign(std::string(base::trim_unicode_whitespace(line.substr(0, equals))),
                             std::string(base::trim_unicode_whitespace(line.substr(equals + 1))));
  }
  return entries;
}

std::string settings_file_text(const SettingsEntries& entries) {
  json::JsonWriter writer(json::JsonLayout::Pretty);
  writer.reserve(kInitialFileCapacity);
  writer.open_object();
  for (const auto& [key, value] : entries) json::write_json_member(writer, key, value);
  writer.close_object();
  return writer.take();
}

std::unique_ptr<SettingsStore> load_settings(const std::filesystem::path& data_folder,
                                             LoadNotices notices) {
  static auto& log = logging::logger_for(kSettingsTarget);
  std::filesystem::path path = data_folder / kSettingsFileName;
  SettingsFile file = read_settings_file(path);
  if (!file.exists) {
    // Only a first start takes the earlier application's settings over: an existing file,
    // even "{}" after a reset of every setting, is this program's own and stays as it is.
    file.entries = migrate_legacy_settings();
    if (!file.entries.empty()) {
      log.info("Migrated {} settings from the earlier application", file.entries.size());
    }
  }
  if (file.kept && notices == LoadNotices::Log) log.warn("{}", *file.kept);
  auto store = std::make_unique<SettingsStore>(std::move(path), std::move(file.entries),
                                               std::move(file.kept));
  // A file that exists but could not be used stays as it is until the next change.
  if (!file.exists) save_or_warn(*store);
  return store;
}

std::optional<std::string> settings_get(const SettingsStore& store, std::string_view key) {
  std::shared_lock lock(store.mutex_);
  auto it = store.entries_.find(std::string(key));
  if (it == store.entries_.end()) return std::nullopt;
  return it->second;
}

SettingChange settings_set(SettingsStore& store, std::string_view key, std::string_view value) {
  {
    std::unique_lock lock(store.mutex_);
    auto [it, inserted] = store.entries_.try_emplace(std::string(key), value);
    std::optional<std::string> previous;
    if (!inserted) {
      if (it->second == value) return {.changed = false, .saved = false, .refused = std::nullopt};
      previous = std::exchange(it->second, std::string(value));
    }
    // A file load_settings would refuse would lose every setting at the next start.
    const std::size_t size = settings_file_text(store.entries_).size();
    if (size > kMaxSettingsFileBytes) {
      if (previous) {
        it->second = std::move(*previous);
      } else {
        store.entries_.erase(it);
      }
      return {.changed = false,
              .saved = false,
              .refused = fmt::format("The settings would take {} bytes, more than the {} the "
                                     "settings file may hold; the setting is left as it was",
                                     size, kMaxSettingsFileBytes)};
    }
  }
  return {.changed = true, .saved = save_or_warn(store), .refused = std::nullopt};
}

std::optional<std::string> save_settings(SettingsStore& store) {
  if (store.kept_file_) return store.kept_file_;
  std::lock_guard file_lock(store.file_mutex_);
  std::error_code ignored;
  std::filesystem::create_directories(store.path_.parent_path(), ignored);
  std::string text;
  {
    std::shared_lock lock(store.mutex_);
    text = settings_file_text(store.entries_);
  }
  // A failed write leaves the previous file; the next change writes the whole map again.
  return base::write_file_atomically(store.path_, text);
}

void clear_settings(SettingsStore& store) {
  {
    std::unique_lock lock(store.mutex_);
    store.entries_.clear();
  }
  save_or_warn(store);
}

SettingsEntries settings_entries(const SettingsStore& store) {
  std::shared_lock lock(store.mutex_);
  return store.entries_;
}

}  // namespace korvane::config
