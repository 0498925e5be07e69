#pragma once
// The supporter roster file ("KVPR", version 1) and the membership test. The file holds a
// salt and salted 64-bit hashes of lower-cased character names or of character ids, never
// the names or ids themselves.
//
//   offset 0  "KVPR" | 4 version u16 = 1 | 6 key mode u8 (0 names, 1 ids) | 7 salt length L
//          8  salt (L bytes) | 8+L entry count N u32 (<= 5 000 000) | 12+L N hashes u64
//   all numbers little-endian; bytes after the last hash are ignored.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "store/supporter_roster.h"

namespace korvane::supporters {

using store::SupporterKeyMode;
using store::SupporterRoster;

inline constexpr std::uint32_t kMaxRosterEntries = 5'000'000;

// The first 8 bytes of SHA-256(salt || key) as a little-endian number.
std::uint64_t supporter_key_hash(std::span<const std::uint8_t> salt,
                                 std::span<const std::uint8_t> key);

// The key bytes of a name: Unicode white space trimmed at both ends, full lower-case mapping.
std::string supporter_name_key(std::string_view name);

// None when the bytes are not a valid roster file. Reports nothing itself.
std::optional<SupporterRoster> parse_supporter_roster(std::span<const std::uint8_t> bytes);

// Whether the player (nickname, character id or 0 when unknown) is on the roster. Never
// fails: an empty roster, an empty name in name mode and id 0 in id mode give false.
bool is_supporter(const SupporterRoster& roster, std::string_view name, std::uint64_t id);

}  // namespace korvane::supporters
