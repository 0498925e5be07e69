#include "config/settings.h"

#include <cstdlib>
#include <map>

#include "base/atomic_file.h"
#include "base/file_io.h"
#include "base/unicode_text.h"
#include "json/json_record.h"
#include "logging/logger.h"
#include "logging/outside_file.h"

namespace korvane::config {
namespace {

constexpr std::size_t kInitialFileCapacity = 128;

bool file_exists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec) && !ec;
}

std::optional<std::string> read_utf8_file(const std::filesystem::path& path) {
  static auto& log = logging::logger_for(kSettingsTarget);
  auto read = logging::read_outside_file(log, path, kMaxSettingsFileBytes);
  auto* text = std::get_if<std::string>(&read);
  if (text == nullptr || !base::is_valid_utf8(*text)) return std::nullopt;
  return std::move(*text);
}

// The object of string values; anything else (another type, a second value, a BOM) gives
// nothing.
std::optional<SettingsEntries> read_settings_file(const std::filesystem::path& path) {
  auto text = read_utf8_file(path);
  if (!text) return std::nullopt;
  auto parsed = json::read_json_text<std::map<std::string, std::string>>(*text);
  if (!parsed) return std::nullopt;
  return SettingsEntries(parsed->begin(), parsed->end());
}

SettingsEntries migrate_legacy_settings() {
  const char* appdata = std::getenv("APPDATA");
  if (appdata == nullptr || !base::is_valid_utf8(appdata)) return {};
  auto text = read_utf8_file(std::filesystem::path(appdata) / "Morvith" / "settings.properties");
  if (!text) return {};
  return parse_legacy_properties(*text);
}

// A failed write leaves the previous file and keeps the map in memory: a change that will not
// survive a restart leaves a trace.
bool save_or_warn(SettingsStore& store) {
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

std::unique_ptr<SettingsStore> load_settings(const std::filesystem::path& data_folder) {
  static auto& log = logging::logger_for(kSettingsTarget);
  std::filesystem::path path = data_folder / kSettingsFileName;
  SettingsEntries entries;
  if (file_exists(path)) {
    entries = read_settings_file(path).value_or(SettingsEntries{});
  } else {
    // Only a first start takes the earlier application's settings over: an existing file,
    // even "{}" after a reset of every setting, is this program's own and stays as it is.
    entries = migrate_legacy_settings();
    if (!entries.empty()) {
      log.info("Migrated {} settings from the earlier application", entries.size());
    }
  }
  auto store = std::make_unique<SettingsStore>(std::move(path), std::move(entries));
  // A file that exists but could not be used stays as it is until the next change.
  if (!file_exists(store->path())) save_or_warn(*store);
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
    if (!inserted) {
      if (it->second == value) return {.changed = false, .saved = false};
      it->second.assign(value);
    }
  }
  return {.changed = true, .saved = save_or_warn(store)};
}

std::optional<std::string> save_settings(SettingsStore& store) {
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
