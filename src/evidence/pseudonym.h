#pragma once
// Pseudonyms for character names in evidence slices: the same database id (or, without one,
// the same name) gives the same text in every slice on every machine.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvane::evidence {

// Domain tags, nine ASCII characters and a zero byte each. They are part of every pseudonym
// ever published: never change them.
inline constexpr std::array<std::uint8_t, 10> kPseudonymIdTag = {'K', 'V', 'S', 'L', 'I',
                                                                 'C', 'E', 'I', 'D', 0};
inline constexpr std::array<std::uint8_t, 10> kPseudonymNameTag = {'K', 'V', 'S', 'L', 'I',
                                                                   'C', 'E', 'N', 'M', 0};

// SHA-256 of (id tag, id as 8 bytes little-endian) when id is not 0, else of (name tag,
// bytes), as lower-case hex, then cut to `length` or padded with '0' up to it.
std::string pseudonym(std::string_view bytes, std::uint64_t id, std::size_t length);

}  // namespace korvane::evidence
