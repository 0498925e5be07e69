#pragma once
// The Discord activity's texts: the character line, what the character is doing (a boss, a
// dungeon, a server) and the class picture, in the interface language. The texts come from
// "ui/<lang>.json" and "dungeons/<lang>.json" in the resource data folder, read afresh on
// every call; every missing file, section or key falls back to the English text built in.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "i18n/lookup.h"
#include "json/json_value.h"
#include "presence/activity_content.h"

namespace korvane::store {
class DataStorage;
}

namespace korvane::presence {

// True for one of the ten interface languages ("de" ... "zh-Hans", "zh-Hant"): only those
// name a text file.
bool is_interface_language(std::string_view language);

// A texts or dungeon-names file above this is refused as unreadable.
inline constexpr std::size_t kMaxPresenceTextsBytes = std::size_t{16} << 20;

// The parsed "ui/<language>.json"; none without a folder, for a language that names no file,
// or a file that cannot be read (or is refused: not a regular file, above
// kMaxPresenceTextsBytes; logged at WARN) or is not JSON.
std::optional<json::JsonValue> load_ui_strings(const std::optional<std::filesystem::path>& folder,
                                               std::string_view language);
// The same for "dungeons/<language>.json".
std::optional<json::JsonValue> load_dungeon_names(
    const std::optional<std::filesystem::path>& folder, std::string_view language);

// The object's string-valued members (none when it is no object).
std::map<std::string, std::string> json_string_members(const json::JsonValue& object);

// What the composition reads besides the files.
struct PresenceInputs {
  std::string language;  // the interface language
  std::optional<std::filesystem::path> resource_data_dir;
  const store::DataStorage* store = nullptr;
  i18n::NpcTable npcs;
  std::int64_t now_ms = 0;        // ms since 1970
  std::int64_t utc_offset_s = 0;  // the local time zone's current offset
};

ActivityContent compose_activity_content(const PresenceInputs& inputs);

// The C library's current offset of local time from UTC (TZ honoured), in seconds.
std::int64_t local_utc_offset_seconds(std::int64_t now_ms);

}  // namespace korvane::presence
