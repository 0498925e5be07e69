#pragma once
// The per-language game-data name tables: skill code -> name, NPC code -> name and flags.
// Each table is a shared handle (copies share one table) with its own reader/writer lock;
// a load replaces the content whole, so readers see the old or the new table.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::i18n {

inline constexpr std::string_view kLookupTarget = "korvane_dps_meter_lib::i18n::lookup";
// A name table file above this is refused (the largest real one is about 1 MB).
inline constexpr std::size_t kMaxNameTableBytes = std::size_t{16} << 20;

struct NpcInfo {
  std::string name;
  bool is_boss = false;
  bool is_dummy = false;
  bool operator==(const NpcInfo&) const = default;
};

class SkillNames {
 public:
  SkillNames();
  struct Table;
  const std::shared_ptr<Table>& table() const { return table_; }

 private:
  std::shared_ptr<Table> table_;
};

class NpcTable {
 public:
  NpcTable();
  struct Table;
  const std::shared_ptr<Table>& table() const { return table_; }

 private:
  std::shared_ptr<Table> table_;
};

// Loads "i18n/skills/<lang>.json" and "i18n/npcs/<lang>.json" from the folder, falling back
// to "en.json" for a file that cannot be read or is refused (not a regular file, above
// kMaxNameTableBytes, arrays or objects nested deeper than the table's form: one level for
// skills, two for NPCs; logged at WARN); unsupported languages load "en".
void load_name_tables(const SkillNames& skills, const NpcTable& npcs,
                      const std::filesystem::path& folder, std::string_view language);
// Replace a table from JSON text; text that does not fit the table (nested deeper than its
// form included) leaves it unchanged.
void load_skill_names(const SkillNames& skills, std::string_view json_text);
void load_npc_table(const NpcTable& npcs, std::string_view json_text);

// The name of a skill; a code 3 000 000..3 099 999 without one retries code * 10 + 1.
std::optional<std::string> skill_name(const SkillNames& skills, std::uint32_t code);
// The name stored for exactly this code, without the retry rule.
std::optional<std::string> exact_skill_name(const SkillNames& skills, std::uint32_t code);
// The NPC's name, empty when unknown.
std::string npc_name(const NpcTable& npcs, std::int32_t code);
bool is_boss_npc(const NpcTable& npcs, std::int32_t code);
// True for the built-in training dummies whatever the table says.
bool is_dummy_npc(const NpcTable& npcs, std::int32_t code);
// The language whose files load_name_tables reads for `language`.
std::string_view supported_language(std::string_view language);
// The supported languages, in byte order, whose names the folder holds: its
// "i18n/skills/<lang>.json" or "i18n/npcs/<lang>.json" is a regular file (or a link to one)
// of at most kMaxNameTableBytes.
std::vector<std::string> name_table_languages(const std::filesystem::path& folder);

}  // namespace korvane::i18n
