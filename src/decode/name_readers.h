#pragma once
// Readers of character names inside game records.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::decode {

// The longest name each kind of record carries, in bytes: the names inside frames (the in-frame
// name scan, name records, summon owners' names and the names a length byte ends at), the
// player records (own character, player spawns, character lists, loot) and the party roster's
// members.
inline constexpr std::size_t kMaxFrameNameLength = 36;
inline constexpr std::size_t kMaxPlayerNameLength = 48;
inline constexpr std::size_t kMaxPartyNameLength = 40;

// A character a name may hold: ASCII letters and digits, and non-ASCII alphabetic characters
// from U+00AA on and numeric ones from U+00B2 on.
bool is_name_char(char32_t c);

// The leading run of name characters (letters and digits) of a raw name field, cut at the
// first zero byte; absent unless it holds a letter and is longer than one character (one
// CJK or Hangul character is enough).
std::optional<std::string> normalize_name(std::string_view bytes);

// A length-prefixed name ending at `end` or at `end - 1`, lengths 2..max_length tried in turn,
// the length byte at or after `lower_bound`; the normalized name of the first match.
std::optional<std::string> find_name_ending_at(const std::uint8_t* bytes, std::size_t n,
                                               std::size_t end, std::size_t lower_bound,
                                               std::size_t max_length);

// The check every record scanner applies to a character name: valid UTF-8, 1..12
// characters, all letters or digits, at least one letter. Returns the bytes unchanged.
std::optional<std::string> valid_character_name(std::string_view bytes);

}  // namespace korvane::decode
