/*
 * Fills the skill and NPC name tables from JSON and answers look-ups on them. A load settles the
 * language, reads its file or en.json, checks the nesting, parses, and builds a new map before it
 * takes the table's exclusive lock to swap that map in. Text that is refused on the way leaves the
 * old map standing. Look-ups hold the shared lock and copy their answer out before letting go. A
 * skill load also raises the generation counter inside the lock, which is how SkillCodeCache
 * notices that its answers are old.
 */
#include "i18n/lookup.h"

#include <array>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>
#include <variant>

#include "i18n/detail/name_table_storage.h"
#include "i18n/skill_code_ranges.h"
#include "logging/logger.h"
#include "logging/outside_file.h"

namespace korvane::i18n {
namespace {

// Kept in byte order, because name_table_languages reports its finds in the order of this array.
constexpr std::array<std::string_view, 10> kLanguages = {"de", "en", "es", "fr",      "ja",
                                                         "ko", "pt", "ru", "zh-Hans", "zh-Hant"};

// is_dummy_npc tests these before the table, so they count even when nothing has been loaded.
constexpr std::array<std::int32_t, 14> kBuiltInDummies = {
    2090773, 2300229, 2300919, 2310229, 2310919, 2320229, 2320919,
    2400032, 2400035, 2400392, 2500075, 2500076, 2701376, 2702605};

// An exact, case-sensitive match on the English names. An entry named otherwise needs the isDummy
// flag or a built-in code.
bool is_dummy_name(std::string_view name) {
  return name == "Training Scarecrow" || name == "Punching Bag";
}

// A signed 32-bit decimal: one optional sign, then digits only, in range.
std::optional<std::int32_t> parse_code(std::string_view key) {
  bool negative = false;
  if (!key.empty() && (key.front() == '+' || key.front() == '-')) {
    negative = key.front() == '-';
    key.remove_prefix(1);
  }
  // Refuses the empty key and a lone sign alike.
  if (key.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : key) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Tested after each digit, so value stays far from overflowing 64 bits however long the key
    // is. 2147483648 itself passes here because "-2147483648" is a valid key; without the minus it
    // is refused below.
    if (value > 2147483648LL) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > 2147483647LL) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// How deep each table's arrays and objects go: the skill table is one object of names; the
// NPC table's entries may be objects of their own.
constexpr int kSkillTableDepth = 1;
constexpr int kNpcTableDepth = 2;

// Whether no array or object of the JSON text lies more than max_depth levels deep. A parse
// keeps every level it opens, so a file of nothing but brackets would cost far more than its
// size; this costs one pass and nothing else.
bool nested_at_most(std::string_view text, int max_depth) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : text) {
    // Brackets inside a string are text and must not count as levels.
    if (in_string) {
      if (escaped) {
        // A backslash covers exactly one character, so an escaped quote does not end the string
        // while the quote after an escaped backslash does.
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // With max_depth 1, {"1":{}} is refused at its second brace, where depth becomes 2.
      if (++depth > max_depth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

// The depth is tested here as well as in read_table_file, since the two load functions also take
// text directly from a caller. With exceptions turned off, malformed text gives a discarded value
// instead of a throw.
std::optional<nlohmann::json> parse_object(std::string_view text, int max_depth) {
  if (!nested_at_most(text, max_depth)) return std::nullopt;
  nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  return value;
}

// The file's text, unless the guarded reader or the table's depth refuses it (named at WARN).
std::optional<std::string> read_table_file(const std::filesystem::path& path, int max_depth) {
  static auto& log = logging::logger_for(kLookupTarget);
  auto read = logging::read_outside_file(log, path, kMaxNameTableBytes);
  auto* text = std::get_if<std::string>(&read);
  if (text == nullptr) return std::nullopt;
  if (!nested_at_most(*text, max_depth)) {
    log.warn("Refused to read {}: arrays or objects deeper than level {}", path.string(),
             max_depth);
    return std::nullopt;
  }
  return std::move(*text);
}

// Reads <folder>/<lang>.json, else <folder>/en.json; logs only a language file it read.
template <typename Load>
void load_one(const std::filesystem::path& folder, std::string_view lang, int max_depth,
              std::string_view log_format, Load&& load) {
  static auto& log = logging::logger_for(kLookupTarget);
  const auto path = folder / (std::string(lang) + ".json");
  // The fallback hangs on reading alone: text that was read but does not fit the table is not
  // followed by a try of en.json.
  if (auto text = read_table_file(path, max_depth)) {
    load(*text);
    log.info(fmt::runtime(log_format), lang, path.string());
    return;
  }
  const auto fallback_path = folder / "en.json";
  // For "en" both paths are the same, and a second read would only be refused again.
  if (fallback_path == path) return;
  if (auto fallback = read_table_file(fallback_path, max_depth)) load(*fallback);
}

}  // namespace

// Table is only declared in the public header, so it has to be allocated here, where the storage
// header completes it.
SkillNames::SkillNames() : table_(std::make_shared<Table>()) {}
NpcTable::NpcTable() : table_(std::make_shared<Table>()) {}

// Returns the array's own view, not the argument, so the result outlives the caller's string.
// Matching is exact: "zh" or "EN" gives "en".
std::string_view supported_language(std::string_view language) {
  for (std::string_view supported : kLanguages) {
    if (supported == language) return supported;
  }
  return "en";
}

namespace {

// A file load_name_tables would not refuse before reading it.
bool readable_table(const std::filesystem::path& path) {
  // The error_code overloads turn a missing folder or an unreadable path into false instead of an
  // exception.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error) || error) return false;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  return !error && size <= kMaxNameTableBytes;
}

}  // namespace

std::vector<std::string> name_table_languages(const std::filesystem::path& folder) {
  std::vector<std::string> found;
  for (std::string_view lang : kLanguages) {
    const std::string file = std::string(lang) + ".json";
    if (readable_table(folder / "i18n" / "skills" / file) ||
        readable_table(folder / "i18n" / "npcs" / file)) {
      found.emplace_back(lang);
    }
  }
  return found;
}

void load_name_tables(const SkillNames& skills, const NpcTable& npcs,
                      const std::filesystem::path& folder, std::string_view language) {
  const std::string_view lang = supported_language(language);
  // Each table falls back by itself: with skills/ko.json present and npcs/ko.json missing, skills
  // come from ko.json and NPCs from en.json.
  load_one(folder / "i18n" / "skills", lang, kSkillTableDepth, "Loaded skills ({}) from {}",
           [&](std::string_view text) { load_skill_names(skills, text); });
  load_one(folder / "i18n" / "npcs", lang, kNpcTableDepth, "Loaded NPCs ({}) from {}",
           [&](std::string_view text) { load_npc_table(npcs, text); });
}

void load_skill_names(const SkillNames& skills, std::string_view json_text) {
  auto object = parse_object(json_text, kSkillTableDepth);
  if (!object) return;
  for (const auto& [key, value] : object->items()) {
    // One value that is not a string rejects the whole skill table, whereas load_npc_table drops
    // just the entry.
    if (!value.is_string()) return;
  }
  std::unordered_map<std::int32_t, std::string> names;
  for (const auto& [key, value] : object->items()) {
    // Keys that are no 32-bit number are skipped. "+5", "005" and "5" are one code; items() goes
    // in key order, so the value of "5" is the one that stays.
    if (auto code = parse_code(key)) names[*code] = value.get<std::string>();
  }
  auto& table = *skills.table();
  std::unique_lock lock(table.mutex);
  table.names = std::move(names);
  // Raised while the lock is held, so a reader under the shared lock sees names and counter that
  // belong together. The release pairs with the acquire loads in SkillCodeCache.
  table.generation.fetch_add(1, std::memory_order_release);
}

void load_npc_table(const NpcTable& npcs, std::string_view json_text) {
  auto object = parse_object(json_text, kNpcTableDepth);
  if (!object) return;
  std::unordered_map<std::int32_t, NpcInfo> entries;
  for (const auto& [key, value] : object->items()) {
    auto code = parse_code(key);
    if (!code) continue;
    NpcInfo info;
    if (value.is_string()) {
      info.name = value.get<std::string>();
      info.is_dummy = is_dummy_name(info.name);
    } else if (value.is_object()) {
      // A missing or wrongly typed field keeps its default, and the entry is still stored, with an
      // empty name if need be.
      if (auto name = value.find("name"); name != value.end() && name->is_string()) {
        info.name = name->get<std::string>();
      }
      if (auto boss = value.find("isBoss"); boss != value.end() && boss->is_boolean()) {
        info.is_boss = boss->get<bool>();
      }
      auto dummy = value.find("isDummy");
      const bool flagged = dummy != value.end() && dummy->is_boolean() && dummy->get<bool>();
      // Either sign is enough: "isDummy": false does not undo a dummy's name.
      info.is_dummy = flagged || is_dummy_name(info.name);
    } else {
      continue;
    }
    entries[*code] = std::move(info);
  }
  auto& table = *npcs.table();
  std::unique_lock lock(table.mutex);
  table.entries = std::move(entries);
}

std::optional<std::string> skill_name(const SkillNames& skills, std::uint32_t code) {
  // The exact code goes first, so a name stored for the short form wins. Otherwise 3012345 is
  // looked up again as 30123451.
  if (auto name = find_skill_name(skills, skill_key(code))) return name;
  if (is_short_form_skill(code)) {
    return find_skill_name(skills, skill_key(long_form_of_short_skill(code)));
  }
  return std::nullopt;
}

std::optional<std::string> exact_skill_name(const SkillNames& skills, std::uint32_t code) {
  return find_skill_name(skills, skill_key(code));
}

namespace {
// Runs f under the read lock, with nullptr for an unknown code. The pointer is good only during
// the call, so f must return a value and not keep or hand out the address.
template <typename F>
auto with_npc(const NpcTable& npcs, std::int32_t code, F&& f) {
  const auto& table = *npcs.table();
  std::shared_lock lock(table.mutex);
  auto it = table.entries.find(code);
  return f(it == table.entries.end() ? nullptr : &it->second);
}
}  // namespace

std::string npc_name(const NpcTable& npcs, std::int32_t code) {
  return with_npc(npcs, code,
                  [](const NpcInfo* info) { return info ? info->name : std::string(); });
}

bool is_boss_npc(const NpcTable& npcs, std::int32_t code) {
  return with_npc(npcs, code, [](const NpcInfo* info) { return info && info->is_boss; });
}

bool is_dummy_npc(const NpcTable& npcs, std::int32_t code) {
  for (std::int32_t dummy : kBuiltInDummies) {
    if (dummy == code) return true;
  }
  return with_npc(npcs, code, [](const NpcInfo* info) { return info && info->is_dummy; });
}

}  // namespace korvane::i18n
