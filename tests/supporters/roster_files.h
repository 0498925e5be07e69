#pragma once
// Builds supporter roster files ("KVPR") for tests, field by field, so a broken file is the
// good one with one field changed.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "supporters/supporter_roster.h"

namespace korvane::testing {

struct RosterFile {
  RosterFile() = default;
  explicit RosterFile(std::vector<std::uint64_t> entries) : hashes(std::move(entries)) {}
  RosterFile& with_magic(std::string text) { return set(magic, std::move(text)); }
  RosterFile& with_version(std::uint16_t value) { return set(version, value); }
  RosterFile& with_key_mode(std::uint8_t value) { return set(key_mode, value); }
  RosterFile& with_salt(std::string text) { return set(salt, std::move(text)); }
  RosterFile& with_count(std::uint32_t value) { return set(count, value); }
  RosterFile& with_tail(std::string text) { return set(tail, std::move(text)); }
  RosterFile& cut_by(std::size_t bytes) { return set(cut, bytes); }

  std::string magic = "KVPR";
  std::uint16_t version = 1;
  std::uint8_t key_mode = 0;
  std::string salt = "pepper";
  std::vector<std::uint64_t> hashes;
  std::optional<std::uint32_t> count;  // the entry count field; none: hashes.size()
  std::string tail;                    // bytes after the hashes
  std::size_t cut = 0;                 // bytes dropped from the end

  std::string bytes() const {
    std::string out = magic;
    auto le = [&out](std::uint64_t value, int width) {
      for (int i = 0; i < width; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
    };
    le(version, 2);
    out.push_back(static_cast<char>(key_mode));
    out.push_back(static_cast<char>(salt.size()));
    out += salt;
    le(count.value_or(static_cast<std::uint32_t>(hashes.size())), 4);
    for (std::uint64_t hash : hashes) le(hash, 8);
    out += tail;
    out.resize(out.size() - std::min(cut, out.size()));
    return out;
  }

 private:
  template <typename Field, typename Value>
  RosterFile& set(Field& field, Value value) {
    field = std::move(value);
    return *this;
  }
};

inline RosterFile roster_file(std::initializer_list<std::uint64_t> hashes) {
  return RosterFile(std::vector<std::uint64_t>(hashes));
}

inline std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The hash a roster with salt "pepper" holds for a name key or an id.
inline std::uint64_t name_hash(std::string_view key, std::string_view salt = "pepper") {
  return supporters::supporter_key_hash(as_bytes(salt), as_bytes(key));
}
inline std::uint64_t id_hash(std::uint64_t id, std::string_view salt = "pepper") {
  std::string key;
  for (int i = 0; i < 8; ++i) key.push_back(static_cast<char>(id >> (8 * i)));
  return supporters::supporter_key_hash(as_bytes(salt), as_bytes(key));
}

}  // namespace korvane::testing
