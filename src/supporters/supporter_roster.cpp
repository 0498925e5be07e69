/*
 * Reads a roster file into a salt and a set of 64-bit hashes, then tests players against it by
 * hashing their key the same way. parse_supporter_roster checks every length before it reads, and
 * is_supporter picks the name or the id as the key according to the roster's mode. Both sides must
 * build identical key bytes, so a change to the lower-casing, the byte order or the digest makes
 * existing roster files stop matching. Nothing is shared between calls.
 */
#include "supporters/supporter_roster.h"

#include <openssl/evp.h>

#include <array>

#include "base/unicode_text.h"

namespace korvane::supporters {
namespace {

// Starts at the highest byte and shifts down, so the bytes 2C 01 at width 2 give 0x01 << 8 | 0x2C
// = 300. There is no bounds check: the caller must know that at + width bytes exist.
std::uint64_t read_le(std::span<const std::uint8_t> bytes, std::size_t at, int width) {
  std::uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = value << 8 | bytes[at + i];
  return value;
}

// None only when the digest cannot be computed at all (out of memory).
std::optional<std::uint64_t> key_hash(std::span<const std::uint8_t> salt,
                                      std::span<const std::uint8_t> key) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  unsigned int length = 0;
  // The salt goes in before the key with nothing between them. The chain stops at the first
  // failing step, and the null test has to come first.
  const bool ok = context != nullptr && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1 &&
                  EVP_DigestUpdate(context, salt.data(), salt.size()) == 1 &&
                  EVP_DigestUpdate(context, key.data(), key.size()) == 1 &&
                  EVP_DigestFinal_ex(context, digest.data(), &length) == 1;
  // Reached on success and failure alike; OpenSSL accepts null here.
  EVP_MD_CTX_free(context);
  if (!ok || length < 8) return std::nullopt;
  return read_le(digest, 0, 8);
}

// A digest that could not be computed counts as not on the roster, which is why this takes the
// optional and not supporter_key_hash, whose 0 could be looked up like a real hash.
bool holds(const SupporterRoster& roster, std::span<const std::uint8_t> key) {
  const std::optional<std::uint64_t> hash = key_hash(roster.salt, key);
  return hash && roster.key_hashes.contains(*hash);
}

}  // namespace

std::uint64_t supporter_key_hash(std::span<const std::uint8_t> salt,
                                 std::span<const std::uint8_t> key) {
  return key_hash(salt, key).value_or(0);
}

std::string supporter_name_key(std::string_view name) {
  return base::to_lower_unicode(base::trim_unicode_whitespace(name));
}

std::optional<SupporterRoster> parse_supporter_roster(std::span<const std::uint8_t> bytes) {
  const std::size_t size = bytes.size();
  if (size < 4 || bytes[0] != 'K' || bytes[1] != 'V' || bytes[2] != 'P' || bytes[3] != 'R') {
    return std::nullopt;
  }
  // Each size test stands before the read it protects, so a file cut off anywhere in the header
  // gives none.
  if (size < 6 || read_le(bytes, 4, 2) != 1) return std::nullopt;
  if (size < 7 || bytes[6] > 1) return std::nullopt;
  if (size < 8) return std::nullopt;
  const std::size_t salt_length = bytes[7];
  if (8 + salt_length > size) return std::nullopt;
  if (12 + salt_length > size) return std::nullopt;
  const std::uint64_t count = read_le(bytes, 8 + salt_length, 4);
  if (count > kMaxRosterEntries) return std::nullopt;
  const std::size_t hashes_at = 12 + salt_length;
  // With a 16-byte salt the count sits at 24 and the hashes start at 28, so 2 entries need 44
  // bytes. The entry limit keeps 8 * count at 40,000,000 or less, and passing this test means the
  // reserve below is backed by bytes really present.
  if (hashes_at + 8 * count > size) return std::nullopt;

  SupporterRoster roster;
  roster.key_mode = bytes[6] == 0 ? SupporterKeyMode::ByName : SupporterKeyMode::ById;
  roster.salt.assign(bytes.begin() + 8, bytes.begin() + 8 + static_cast<long>(salt_length));
  roster.key_hashes.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    roster.key_hashes.insert(read_le(bytes, hashes_at + 8 * i, 8));
  }
  return roster;
}

bool is_supporter(const SupporterRoster& roster, std::string_view name, std::uint64_t id) {
  if (roster.key_hashes.empty()) return false;
  if (roster.key_mode == SupporterKeyMode::ById) {
    if (id == 0) return false;
    std::array<std::uint8_t, 8> key{};
    // Lowest byte first, whatever the machine's own order: id 258 becomes 02 01 followed by six
    // zero bytes.
    for (int i = 0; i < 8; ++i) key[i] = static_cast<std::uint8_t>(id >> (8 * i));
    return holds(roster, key);
  }
  if (name.empty()) return false;
  const std::string key = supporter_name_key(name);
  return holds(roster, {reinterpret_cast<const std::uint8_t*>(key.data()), key.size()});
}

}  // namespace korvane::supporters
