#pragma once
// The settings store: every user setting as a flat map of string keys to string values,
// mirrored whole in "settings.json" in the data folder at every change. On a first start
// with an empty store the earlier application's "settings.properties" is taken over once.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace korvane::config {

inline constexpr std::string_view kSettingsTarget = "korvane_dps_meter_lib::config::settings";
inline constexpr std::string_view kSettingsFileName = "settings.json";
// A settings file (or the earlier application's) above this is refused as unreadable: the
// store holds a few dozen short entries.
inline constexpr std::size_t kMaxSettingsFileBytes = std::size_t{4} << 20;

using SettingsEntries = std::unordered_map<std::string, std::string>;

// What settings_set did: changed is false when the key already held exactly this value (the
// file is not touched) or the change was refused; saved tells whether the file now holds the
// change. A failed write keeps the value in memory and is logged as a warning; callers must
// not announce it as a change, since the next start will not see it. In a condition it reads
// as `changed`.
struct SettingChange {
  bool changed = false;
  bool saved = false;
  // Why the change was not made: the file would outgrow what load_settings reads back.
  std::optional<std::string> refused;
  explicit operator bool() const { return changed; }
};

// Whether the short-lived store set-up reads the language from says what it finds wrong with
// the file: the program says it once, through the store it keeps.
enum class LoadNotices { Log, Quiet };

class SettingsStore {
 public:
  // kept_file: why the file at path could not be read; it is then never written.
  SettingsStore(std::filesystem::path path, SettingsEntries entries,
                std::optional<std::string> kept_file = std::nullopt)
      : path_(std::move(path)), kept_file_(std::move(kept_file)), entries_(std::move(entries)) {}
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The notice for a settings file that could not be read and is kept as it is (changes then
  // last for this run only); none while the file is written at every change.
  const std::optional<std::string>& kept_file_notice() const { return kept_file_; }

 private:
  friend std::optional<std::string> settings_get(const SettingsStore&, std::string_view);
  friend SettingChange settings_set(SettingsStore&, std::string_view, std::string_view);
  friend std::optional<std::string> save_settings(SettingsStore&);
  friend void clear_settings(SettingsStore&);
  friend SettingsEntries settings_entries(const SettingsStore&);

  const std::filesystem::path path_;
  const std::optional<std::string> kept_file_;
  mutable std::shared_mutex mutex_;
  SettingsEntries entries_;
  // Serialises the file writes, so the last one to write holds the newest map.
  std::mutex file_mutex_;
};

// Opens the store of the data folder (runs the migration when the store would be empty). A
// settings file that exists but cannot be read (not a regular file, above
// kMaxSettingsFileBytes, unreadable) is kept: the store starts empty, never writes it, and
// says so once at WARN (unless Quiet). One that is read but holds no object of strings is
// replaced at the first change.
std::unique_ptr<SettingsStore> load_settings(const std::filesystem::path& data_folder,
                                             LoadNotices notices = LoadNotices::Log);

std::optional<std::string> settings_get(const SettingsStore& store, std::string_view key);
// Sets the value and rewrites the file when it changed (see SettingChange). A change after
// which the file would be larger than kMaxSettingsFileBytes is refused and leaves the store
// and the file as they were.
SettingChange settings_set(SettingsStore& store, std::string_view key, std::string_view value);
// Writes the whole map; the error text of a failed write (or of a kept file), which callers
// may ignore.
std::optional<std::string> save_settings(SettingsStore& store);
// Removes every entry and writes "{}".
void clear_settings(SettingsStore& store);
SettingsEntries settings_entries(const SettingsStore& store);

// The file's text for a map: "{}" when empty, else one "  key: value" member per line.
std::string settings_file_text(const SettingsEntries& entries);

// The earlier application's "key=value" lines: comments ("#", "!") and lines without "="
// skipped, key and value trimmed, the last of equal keys kept.
SettingsEntries parse_legacy_properties(std::string_view text);

}  // namespace korvane::config
