/*
 * Overwrites names in frame bytes without changing a length, first from a prepared list and then
 * by scanning for a length byte followed by name-like text. prepare_slice_rewriter must run first:
 * it fills the replacement list and the set of known pseudonyms that keeps the scan from replacing
 * them again. The scan collects its own pseudonyms in the rewriter across frames, until
 * merge_further_names copies them into the table.
 */
#include "evidence/slice_rewriter.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "base/unicode_text.h"
#include "evidence/pseudonym.h"
#include "wire/byte_readers.h"

namespace korvane::evidence {
namespace {

constexpr std::size_t kMinText = 2;
constexpr std::size_t kMaxText = 40;
constexpr std::uint32_t kHeaderVarintLimit = 10'000'000;

std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool is_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

bool is_alphanumeric(char32_t c) {
  if (c < 0x80) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  }
  return base::is_alphabetic(c) || base::is_numeric(c);
}

// The L bytes read as a name: valid UTF-8, no control character, and at least half of the
// characters letters or digits.
bool looks_like_name(std::span<const std::uint8_t> text) {
  bool ascii = true;
  for (std::uint8_t byte : text) {
    // ASCII control characters can be refused byte by byte, since UTF-8 uses only bytes from 0x80
    // up for other characters. The controls U+0080 to U+009F show only after decoding.
    if (byte < 0x20 || byte == 0x7F) return false;
    if (byte >= 0x80) ascii = false;
  }
  std::size_t characters = 0;
  std::size_t alphanumeric = 0;
  if (ascii) {
    characters = text.size();
    for (std::uint8_t byte : text) alphanumeric += is_alphanumeric(byte) ? 1 : 0;
  } else {
    const std::optional<std::vector<char32_t>> decoded = base::decode_utf8(as_text(text));
    if (!decoded) return false;
    for (char32_t c : *decoded) {
      if (is_control(c)) return false;
      alphanumeric += is_alphanumeric(c) ? 1 : 0;
    }
    characters = decoded->size();
  }
  // "A-1-" has 2 of 4 and passes; "A--" has 1 of 3 and fails.
  return 2 * alphanumeric >= characters;
}

bool is_record_code_byte(std::uint8_t byte) {
  switch (byte) {
    case 0x23:
    case 0x33:
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x44:
    case 0x45:
      return true;
    default:
      return false;
  }
}

// Two "text" bytes at p + 1 that are really a record code (xx 36) behind a varint's
// continuation byte, followed by an entity varint.
bool is_record_header(std::span<const std::uint8_t> frame, std::size_t p) {
  const std::size_t n = frame.size();
  // In 85 02 40 36 the 02 ends a varint, but read as a length it would announce the text "@6",
  // which is half digits and would pass as a name.
  if (frame[p] != 2 || p == 0 || (frame[p - 1] & 0x80) == 0 || p + 3 >= n) return false;
  if (frame[p + 2] != 0x36 || !is_record_code_byte(frame[p + 1])) return false;
  const std::optional<wire::Varint> entity = wire::read_varint(frame, p + 3);
  return entity && entity->value < kHeaderVarintLimit;
}

std::size_t replace_known_names(const SliceRewriter& rewriter, std::span<std::uint8_t> frame) {
  std::size_t count = 0;
  const std::size_t n = frame.size();
  for (const NameReplacement& entry : rewriter.replacements) {
    const std::size_t length = entry.name.size();
    if (length > n) continue;
    // prepare_slice_rewriter leaves out empty names, so a first byte exists.
    const auto first = static_cast<std::uint8_t>(entry.name[0]);
    std::size_t p = 0;
    while (p + length <= n) {
      // Searches just the starts where the whole name still fits: a frame of 10 bytes and a name
      // of 4 leave starts 0 to 6.
      const void* hit = std::memchr(frame.data() + p, first, n - length + 1 - p);
      if (hit == nullptr) break;
      p = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - frame.data());
      if (std::memcmp(frame.data() + p, entry.name.data(), length) == 0) {
        std::memcpy(frame.data() + p, entry.pseudonym.data(), length);
        ++count;
        // Resuming behind the pseudonym keeps its bytes from being matched against the same name.
        p += length;
      } else {
        ++p;
      }
    }
  }
  return count;
}

std::size_t replace_texts(SliceRewriter& rewriter, std::span<std::uint8_t> frame) {
  const std::optional<wire::Varint> header = wire::read_varint(frame, 0);
  if (!header) return 0;
  std::size_t count = 0;
  const std::size_t n = frame.size();
  // The scan starts behind the length varint and the two code bytes.
  std::size_t p = header->length + 2;
  while (p < n) {
    const std::size_t length = frame[p];
    if (length < kMinText || length > kMaxText || p + 1 + length > n) {
      ++p;
      continue;
    }
    const std::span<std::uint8_t> text = frame.subspan(p + 1, length);
    if (!looks_like_name(text) || is_record_header(frame, p) ||
        rewriter.known_pseudonyms.contains(as_text(text))) {
      // A length byte can stand anywhere, so a refused candidate moves the scan on by a single
      // byte, while a replaced text is skipped whole.
      ++p;
      continue;
    }
    std::string replacement = pseudonym(as_text(text), 0, length);
    std::memcpy(text.data(), replacement.data(), length);
    // The string is moved away here, so its bytes must already be in the frame.
    rewriter.further_names.emplace(std::move(replacement), 0);
    ++count;
    p += 1 + length;
  }
  return count;
}

}  // namespace

std::vector<std::pair<std::string, std::uint64_t>> in_name_order(const SliceNames& names) {
  std::vector<std::pair<std::string, std::uint64_t>> ordered(names.begin(), names.end());
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
    if (a.first.size() != b.first.size()) return a.first.size() > b.first.size();
    return a.first < b.first;
  });
  return ordered;
}

SliceRewriter prepare_slice_rewriter(const SliceNames& names, SliceNames& table) {
  SliceRewriter rewriter;
  // The ordered list is a copy, so each name can be moved out of it once its pseudonym is made.
  for (auto& [name, id] : in_name_order(names)) {
    if (name.empty()) continue;
    std::string text = pseudonym(name, id, name.size());
    table.insert_or_assign(text, id);
    rewriter.known_pseudonyms.insert(text);
    rewriter.replacements.push_back({std::move(name), std::move(text)});
  }
  return rewriter;
}

std::size_t rewrite_slice_packet(SliceRewriter& rewriter, std::span<std::uint8_t> frame) {
  if (frame.empty()) return 0;
  // A separate statement fixes the order: the operands of one sum could be evaluated either way
  // round, and the scan relies on the known names being replaced already.
  const std::size_t known = replace_known_names(rewriter, frame);
  return known + replace_texts(rewriter, frame);
}

void merge_further_names(const SliceRewriter& rewriter, SliceNames& table) {
  for (const auto& [text, id] : rewriter.further_names) table.emplace(text, id);
}

}  // namespace korvane::evidence
