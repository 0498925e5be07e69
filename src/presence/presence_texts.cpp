/*
 * Composes the activity's texts from the player's summary, the current target, the dungeon and the
 * server. Translations come from JSON files in the resource folder, first in the wanted language,
 * then in English, and a text missing from the loaded file falls back to one built in here, so a
 * missing folder still gives a usable activity. The second line is the first of boss, dungeon and
 * server that has something to say; each of these helpers answers none to pass the turn on.
 */
#include "presence/presence_texts.h"

#include <time.h>

#include <array>
#include <charconv>
#include <cstdlib>
#include <limits>

#include "base/file_io.h"
#include "base/unicode_text.h"
#include "logging/logger.h"
#include "logging/outside_file.h"
#include "presence/presence_loop.h"
#include "presence/server_table.h"
#include "store/data_storage.h"

namespace korvane::presence {
namespace {

constexpr std::string_view kJoiner = " \xC2\xB7 ";  // " · "
// Measured from the last hit on the target; a hit exactly 20,000 ms ago still counts.
constexpr std::int64_t kBossRecentMs = 20'000;
constexpr std::int64_t kKoreaOffsetSeconds = 9 * 3600;

// The key finds the translated name, the name stands in when there is no translation, and the
// image is the picture's key at Discord.
struct ClassRow {
  std::string_view key;
  std::string_view name;
  std::string_view image;
};
// The summary's class index points straight into this table, so the order of the rows must not
// change. Image keys cannot be derived from the names: Elementalist uses "spiritmaster" and
// Fighter uses "brawler".
constexpr std::array<ClassRow, 9> kClasses = {{
    {"GLADIATOR", "Gladiator", "gladiator"},
    {"TEMPLAR", "Templar", "templar"},
    {"RANGER", "Ranger", "ranger"},
    {"ASSASSIN", "Assassin", "assassin"},
    {"SORCERER", "Sorcerer", "sorcerer"},
    {"CLERIC", "Cleric", "cleric"},
    {"ELEMENTALIST", "Elementalist", "spiritmaster"},
    {"CHANTER", "Chanter", "chanter"},
    {"FIGHTER", "Fighter", "brawler"},
}};

using TextMap = std::map<std::string, std::string>;

// Only an absent key falls back; a translation that is present but empty is kept.
std::string text_or(const TextMap& texts, const std::string& key, std::string_view built_in) {
  auto found = texts.find(key);
  return found != texts.end() ? found->second : std::string(built_in);
}

// The search goes on behind the inserted value, so a value that itself contains the placeholder is
// not replaced again, which would never end. The placeholder must not be empty, since an empty one
// matches everywhere.
void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
  for (std::size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
}

// The file-name rule for the language part: not empty, not "." or "..", no separators.
bool is_plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\:") == std::string_view::npos;
}

std::optional<json::JsonValue> load_json_file(const std::optional<std::filesystem::path>& folder,
                                              std::string_view subfolder,
                                              std::string_view language) {
  // The language becomes part of a file name, so it is checked before the path is built: "en"
  // under "ui" reads ui/en.json in the folder. An unknown language, an unreadable file and broken
  // JSON all end as none, which lets callers try English.
  if (!folder || !is_plain_name(language) || !is_interface_language(language)) {
    return std::nullopt;
  }
  static auto& log = logging::logger_for(kPresenceLogTarget);
  auto read = logging::read_outside_file(
      log, *folder / subfolder / (std::string(language) + ".json"), kMaxPresenceTextsBytes);
  const std::string* text = std::get_if<std::string>(&read);
  if (text == nullptr) return std::nullopt;
  auto parsed = json::parse_json_value(*text);
  if (!parsed) return std::nullopt;
  return std::move(parsed).value();
}

// A member key as a signed 32-bit decimal ("+" or "-" allowed, nothing else).
std::optional<std::int32_t> parse_i32(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must fill the whole text and fit 32 bits: "12a" and "3000000000" are both refused.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Answers none for no target (id 0), a target without a known code, a training dummy or other
// non-boss, a boss not hit recently, and a boss without a name.
std::optional<std::string> boss_state(const PresenceInputs& in, const TextMap& texts) {
  const std::int32_t target = in.store->current_target_id();
  if (target == 0) return std::nullopt;
  const std::optional<std::int32_t> code = in.store->get_mob_code(target);
  if (!code) return std::nullopt;
  if (!i18n::is_boss_npc(in.npcs, *code) || i18n::is_dummy_npc(in.npcs, *code)) {
    return std::nullopt;
  }
  const store::TargetMap targets = in.store->snapshot_targets();
  auto entry = targets.find(target);
  if (entry == targets.end() || in.now_ms - entry->second.last_hit_ms > kBossRecentMs) {
    return std::nullopt;
  }
  const std::string name = i18n::npc_name(in.npcs, *code);
  if (name.empty()) return std::nullopt;
  std::string state = text_or(texts, "fighting", "Fighting {boss}");
  replace_all(state, "{boss}", name);
  return state;
}

std::optional<std::string> dungeon_state(const PresenceInputs& in, const TextMap& texts) {
  const std::int32_t id = in.store->dungeon_id();
  if (id <= 0) return std::nullopt;
  std::optional<json::JsonValue> dungeons = load_dungeon_names(in.resource_data_dir, in.language);
  // English replaces a file that could not be loaded, not a single dungeon missing from a loaded
  // one; that case gives no dungeon line.
  if (!dungeons) dungeons = load_dungeon_names(in.resource_data_dir, "en");
  if (!dungeons || dungeons->kind() != json::JsonValue::Kind::Object) return std::nullopt;
  const json::JsonValue* entry = dungeons->find(std::to_string(id));
  const json::JsonValue* name = entry != nullptr ? entry->find("name") : nullptr;
  if (name == nullptr || name->kind() != json::JsonValue::Kind::String) return std::nullopt;

  // Counts the listed ids that differ from this one only in the last digit, itself included: for
  // 1203 these are 1200 to 1209. Up to eight, the last digit is read as a tier; with more, it is
  // not, and the name stands alone.
  int family = 0;
  for (const json::JsonMember& member : dungeons->as_object()) {
    if (auto k = parse_i32(member.key); k && *k / 10 == id / 10) ++family;
  }
  std::string state = name->as_string();
  if (family <= 8) {
    std::optional<std::string> tier;
    // With id 1203 the last digit 3 gives the name followed by " · Conquest (Hard)"; digits other
    // than 1, 2 and 3 add nothing.
    switch (id % 10) {
      case 1:
        tier = text_or(texts, "tierExpedition", "Expedition");
        break;
      case 2:
        tier = text_or(texts, "tierConquestNormal", "Conquest (Normal)");
        break;
      case 3:
        tier = text_or(texts, "tierConquestHard", "Conquest (Hard)");
        break;
      default:
        break;
    }
    if (tier) state += std::string(kJoiner) + *tier;
  }
  return state;
}

std::optional<std::string> server_state(const PresenceInputs& in, const TextMap& texts,
                                        std::uint32_t server_id) {
  // The thousands digit carries the faction: 1000 to 1999 is Elyos, 2000 to 2999 is Asmodian. Ids
  // outside both ranges, such as 0, give no server line.
  if (server_id < 1000 || server_id > 2999) return std::nullopt;
  const std::string language = table_language(in.language);
  const ServerTable& table = parse_server_table();
  const std::optional<std::string> server = lookup_server_name(table, server_id, language);
  const std::string faction =
      server_id >= 2000 ? text_or(texts, "asmodian", "Asmodian") : text_or(texts, "elyos", "Elyos");
  std::optional<std::string> region;
  const ServerRegion slot = region_code_for_server(server_id);
  // Korea and Taiwan share one slot, so the server id alone cannot tell them apart. A Korean
  // interface or a clock at UTC+9 (32,400 s) decides for Korea, everything else for Taiwan.
  if (slot.slot == RegionSlot::KoreaTaiwan) {
    region = in.language == "ko" || in.utc_offset_s == kKoreaOffsetSeconds
                 ? text_or(texts, "korea", "Korea")
                 : text_or(texts, "taiwan", "Taiwan");
  } else if (slot.slot == RegionSlot::Code) {
    region = lookup_region_name(table, slot.code, language);
  }
  // A server unknown to the table still shows its faction: "Asmodian" instead of "Name
  // (Asmodian)", with the region added when there is one.
  std::string state = server ? *server + " (" + faction + ")" : faction;
  if (region) state += std::string(kJoiner) + *region;
  return state;
}

}  // namespace

// The match is exact, so "EN" and "en-US" are refused. As load_json_file asks this too, a new
// language needs an entry here before its files can be read.
bool is_interface_language(std::string_view language) {
  static constexpr std::array<std::string_view, 10> kLanguages = {
      "de", "en", "es", "fr", "ja", "ko", "pt", "ru", "zh-Hans", "zh-Hant"};
  for (std::string_view known : kLanguages) {
    if (language == known) return true;
  }
  return false;
}

std::optional<json::JsonValue> load_ui_strings(const std::optional<std::filesystem::path>& folder,
                                               std::string_view language) {
  return load_json_file(folder, "ui", language);
}

std::optional<json::JsonValue> load_dungeon_names(
    const std::optional<std::filesystem::path>& folder, std::string_view language) {
  return load_json_file(folder, "dungeons", language);
}

// Members that are not strings are dropped, so text_or later supplies the built-in text for them.
// Anything but an object gives an empty map, and of two equal keys the first stays.
std::map<std::string, std::string> json_string_members(const json::JsonValue& object) {
  std::map<std::string, std::string> members;
  if (object.kind() != json::JsonValue::Kind::Object) return members;
  for (const json::JsonMember& member : object.as_object()) {
    if (member.value.kind() == json::JsonValue::Kind::String) {
      members.emplace(member.key, member.value.as_string());
    }
  }
  return members;
}

ActivityContent compose_activity_content(const PresenceInputs& in) {
  TextMap texts;
  TextMap class_names;
  std::optional<json::JsonValue> ui = load_ui_strings(in.resource_data_dir, in.language);
  if (!ui) ui = load_ui_strings(in.resource_data_dir, "en");
  if (ui) {
    if (const json::JsonValue* section = ui->find("presence"))
      texts = json_string_members(*section);
    if (const json::JsonValue* section = ui->find("classes")) {
      class_names = json_string_members(*section);
    }
  }

  const store::LocalPlayerSummary summary = in.store->local_player_summary();
  ActivityContent content;
  // An index beyond the table means no known class: the name and the image key then both stay
  // unset.
  const ClassRow* row =
      summary.class_index < kClasses.size() ? &kClasses[summary.class_index] : nullptr;
  if (row != nullptr) {
    content.class_name = text_or(class_names, std::string(row->key), row->name);
    content.class_image_key = std::string(row->image);
  }
  std::optional<std::string> level;
  if (summary.level) {
    level = text_or(texts, "level", "Lv {level}");
    replace_all(*level, "{level}", std::to_string(*summary.level));
  }
  // Class and level are joined when both are known, as in "Cleric · Lv 45"; one alone stands
  // without the joiner, and with neither the in-game text fills the line.
  if (content.class_name && level) {
    content.character_line = *content.class_name + std::string(kJoiner) + *level;
  } else if (content.class_name || level) {
    content.character_line = content.class_name ? *content.class_name : *level;
  } else {
    content.character_line = text_or(texts, "inGame", "In game");
  }
  // The name is a view into the summary, which must stay alive until details is built. A name of
  // nothing but whitespace counts as none.
  const std::string_view name =
      summary.name ? base::trim_unicode_whitespace(*summary.name) : std::string_view();
  content.details = name.empty()
                        ? content.character_line
                        : std::string(name) + std::string(kJoiner) + content.character_line;

  // The order is the priority, and a later helper runs only when the earlier ones gave none, so
  // the dungeon file is not read while a boss fight is shown.
  if (auto state = boss_state(in, texts)) {
    content.state = std::move(*state);
  } else if (auto dungeon = dungeon_state(in, texts)) {
    content.state = std::move(*dungeon);
  } else if (auto server = server_state(in, texts, summary.server_id)) {
    content.state = std::move(*server);
  }
  return content;
}

// The offset holds for the given moment, daylight saving included, and is positive east of
// Greenwich: 32,400 at UTC+9. A time that cannot be converted gives 0, the same as UTC.
std::int64_t local_utc_offset_seconds(std::int64_t now_ms) {
  const time_t seconds = static_cast<time_t>(now_ms / 1000);
  tm local{};
  tzset();  // localtime_r alone may keep a TZ read earlier
  if (localtime_r(&seconds, &local) == nullptr) return 0;
  return local.tm_gmtoff;
}

}  // namespace korvane::presence
