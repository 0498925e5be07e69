// UNFINISHED: placeholder bodies so the interface builds; the real tables follow.
#include "i18n/lookup.h"

namespace korvane::i18n {

struct SkillNames::Table {};
struct NpcTable::Table {};

SkillNames::SkillNames() : table_(std::make_shared<Table>()) {}
NpcTable::NpcTable() : table_(std::make_shared<Table>()) {}

void load_name_tables(const SkillNames&, const NpcTable&, const std::filesystem::path&,
                      std::string_view) {}
void load_skill_names(const SkillNames&, std::string_view) {}
void load_npc_table(const NpcTable&, std::string_view) {}
std::optional<std::string> skill_name(const SkillNames&, std::uint32_t) {
  return {};
}
std::string npc_name(const NpcTable&, std::int32_t) {
  return {};
}
bool is_boss_npc(const NpcTable&, std::int32_t) {
  return false;
}
bool is_dummy_npc(const NpcTable&, std::int32_t) {
  return false;
}
std::string_view supported_language(std::string_view) {
  return "en";
}

}  // namespace korvane::i18n
