#pragma once
// SHA-256 digests (OpenSSL's libcrypto) and their lower-case hex text.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace korvane::evidence {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::span<const std::uint8_t> bytes);
// 64 lower-case hex digits, most significant nibble first.
std::string to_hex(const Sha256Digest& digest);
std::string sha256_hex(std::span<const std::uint8_t> bytes);

inline std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace korvane::evidence
