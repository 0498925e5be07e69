/*
 * Hashes a tagged message built from the id or the name; the differing tags keep an eight-byte
 * name from hashing like an id.
 */
#include "evidence/pseudonym.h"

#include <vector>

#include "evidence/sha256.h"

namespace korvane::evidence {

std::string pseudonym(std::string_view bytes, std::uint64_t id, std::size_t length) {
  std::vector<std::uint8_t> message;
  if (id != 0) {
    message.assign(kPseudonymIdTag.begin(), kPseudonymIdTag.end());
    for (int shift = 0; shift < 64; shift += 8) {
      message.push_back(static_cast<std::uint8_t>(id >> shift));
    }
  } else {
    message.reserve(kPseudonymNameTag.size() + bytes.size());
    message.assign(kPseudonymNameTag.begin(), kPseudonymNameTag.end());
    const std::span<const std::uint8_t> name = as_bytes(bytes);
    message.insert(message.end(), name.begin(), name.end());
  }
  std::string text = sha256_hex(message);
  // The digest has 64 hex digits: length 16 keeps the first 16, length 70 appends six zeros.
  text.resize(length, '0');
  return text;
}

}  // namespace korvane::evidence
