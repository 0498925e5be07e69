#pragma once
// Skill-code look-ups of the damage decoder on the skill-name table.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "i18n/lookup.h"
#include "i18n/skill_code_ranges.h"

namespace korvane::i18n {

// The name stored for exactly this code, empty when none (no retry rule).
std::string skill_name_exact(const SkillNames& skills, std::uint32_t code);
// The code's base (code rounded down to 10 000) when the code has no name of its own or
// the same name as its base; gem codes 30 000 000..30 999 999 stay as they are.
std::uint32_t canonical_skill_code(const SkillNames& skills, std::uint32_t code);
bool is_known_skill_code(const SkillNames& skills, std::uint32_t code);

// The answers of canonical_skill_code and is_known_skill_code remembered per code, so a
// decoder asks the table (and takes its lock) once per skill rather than once per record.
// Everything is forgotten when the table is loaded again or another table is asked about.
// One cache serves one thread.
class SkillCodeCache {
 public:
  std::uint32_t canonical(const SkillNames& skills, std::uint32_t code) {
    return entry(skills, code).canonical;
  }
  bool is_known(const SkillNames& skills, std::uint32_t code) { return entry(skills, code).known; }

 private:
  struct Entry {
    std::uint32_t code = 0;
    std::uint32_t canonical = 0;
    bool known = false;
    bool used = false;
  };
  // Direct-mapped: a code whose slot holds another code is looked up again.
  static constexpr std::size_t kSlots = 256;

  static std::size_t slot_of(std::uint32_t code) { return (code * 2654435761u) >> 24; }

  // A remembered answer is taken here, in the caller; the rest goes out of line.
  const Entry& entry(const SkillNames& skills, std::uint32_t code) {
    const Entry& slot = entries_[slot_of(code)];
    if (slot.used && slot.code == code && skills.table() == table_ &&
        generation_source_->load(std::memory_order_acquire) == generation_) {
      return slot;
    }
    return look_up(skills, code);
  }
  const Entry& look_up(const SkillNames& skills, std::uint32_t code);

  std::array<Entry, kSlots> entries_{};
  // Held so that the table cannot be freed and another take its address unnoticed.
  std::shared_ptr<SkillNames::Table> table_;
  // The table's load counter; set whenever an entry is in use.
  const std::atomic<std::uint64_t>* generation_source_ = nullptr;
  std::uint64_t generation_ = 0;
};

}  // namespace korvane::i18n
