#include "decode/detail/pattern_scans.h"

#include "wire/byte_search.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace korvane::decode::detail {

using wire::find_byte;

#if defined(__x86_64__)

namespace {

#define KV_WIDE [[gnu::target("avx512f,avx512bw"), gnu::always_inline]] inline

KV_WIDE __mmask64 lanes_below(std::size_t count) {
  return count >= 64 ? ~__mmask64{0} : (__mmask64{1} << count) - 1;
}

// The count bytes at p (at most 64), zero in the lanes past them.
KV_WIDE __m512i load(const std::uint8_t* p, std::size_t count) {
  return _mm512_maskz_loadu_epi8(lanes_below(count), p);
}

KV_WIDE __mmask64 eq(__m512i v, int byte) {
  return _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(static_cast<char>(byte)));
}

#undef KV_WIDE

}  // namespace

bool detect_wide_scans() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
}

// Byte 0 ends no pair: it counts alone, and the steps from byte 1 on read each byte beside
// the one before it. Lanes past the end load as zero, and a zero ends no pair.
[[gnu::target("avx512f,avx512bw")]] std::uint8_t name_needs_wide(
    std::span<const std::uint8_t> bytes) {
  const std::size_t n = bytes.size();
  if (n == 0) return 0;
  const std::uint8_t* data = bytes.data();
  __mmask64 context = data[0] == 0x36;
  __mmask64 name = data[0] == 0x07;
  __mmask64 tag = 0;
  __mmask64 marked = 0;
  for (std::size_t i = 1; i < n; i += 64) {
    const std::size_t count = n - i;
    const __m512i v = load(data + i, count);
    const __m512i prev = load(data + i - 1, count);
    const __mmask64 seven = eq(v, 0x07);
    context |= eq(v, 0x36);
    name |= seven;
    const __mmask64 prev_high =
        _mm512_cmpge_epu8_mask(prev, _mm512_set1_epi8(static_cast<char>(0xF0)));
    tag |= prev_high & (eq(v, 0xA3) | eq(v, 0x03));
    marked |= ((eq(prev, 0xE0) | eq(prev, 0xE2)) & seven) | (eq(prev, 0x0F) & eq(v, 0x1D)) |
              ((eq(prev, 0x04) | eq(prev, 0x00)) & eq(v, 0x4C));
  }
  return static_cast<std::uint8_t>((context != 0 ? 0x01 : 0) | (name != 0 ? 0x02 : 0) |
                                   (tag != 0 ? 0x04 : 0) | (marked != 0 ? 0x08 : 0));
}

// The lanes whose whole pattern lies inside the bytes are kept; the loads past the end give
// zeros, which the pattern's 00 00 would otherwise match.
[[gnu::target("avx512f,avx512bw")]] std::size_t skill_hint_start_wide(
    std::span<const std::uint8_t> bytes) {
  const std::size_t n = bytes.size();
  if (n < 5) return n;
  const std::uint8_t* data = bytes.data();
  for (std::size_t i = 0; i + 4 < n; i += 64) {
    const std::size_t starts = n - 4 - i;  // positions w >= i with w + 5 <= n
    const std::size_t count = n - i;
    const __m512i v = load(data + i, count);
    __mmask64 found = eq(v, 0x08) & lanes_below(starts);
    if (found == 0) continue;
    const __m512i next = load(data + i + 1, count - 1);
    found &= eq(next, 0x3B) | eq(next, 0x3D);
    found &= eq(load(data + i + 2, count - 2), 0x38);
    found &= eq(load(data + i + 3, count - 3), 0x00);
    found &= eq(load(data + i + 4, count - 4), 0x00);
    if (found != 0) return i + static_cast<std::size_t>(__builtin_ctzll(found));
  }
  return n;
}

#else

bool detect_wide_scans() {
  return false;
}
std::uint8_t name_needs_wide(std::span<const std::uint8_t>) {
  return 0;
}
std::size_t skill_hint_start_wide(std::span<const std::uint8_t> bytes) {
  return bytes.size();
}

#endif

std::size_t skill_hint_start_narrow(std::span<const std::uint8_t> bytes) {
  const std::size_t n = bytes.size();
  if (n < 5) return n;
  for (std::size_t w = find_byte(bytes, 0, n - 4, 0x08); w < n - 4;
       w = find_byte(bytes, w + 1, n - 4, 0x08)) {
    if ((bytes[w + 1] == 0x3B || bytes[w + 1] == 0x3D) && bytes[w + 2] == 0x38 &&
        bytes[w + 3] == 0x00 && bytes[w + 4] == 0x00) {
      return w;
    }
  }
  return n;
}

std::size_t skill_hint_start(std::span<const std::uint8_t> bytes) {
  return wide_scans_available() ? skill_hint_start_wide(bytes) : skill_hint_start_narrow(bytes);
}

}  // namespace korvane::decode::detail
