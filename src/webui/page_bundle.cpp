/*
 * Maps asset paths to their compressed bytes and decompresses on each request without caching the
 * result, so asking twice costs two decodings.
 */
#include "webui/page_bundle.h"

#include "webui/brotli_stream.h"

namespace korvane::webui {

PageBundle::PageBundle(std::span<const BundleEntry> entries) {
  for (const BundleEntry& entry : entries) {
    // The path is copied into the key, but the value remains a view of the entry's bytes.
    entries_.insert_or_assign(std::string(entry.path), entry.compressed);
  }
}

std::optional<std::string> PageBundle::bytes(std::string_view path) const {
  auto it = entries_.find(path);
  if (it == entries_.end()) return std::nullopt;
  return decompress_brotli(it->second);
}

std::vector<std::string> PageBundle::paths() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const auto& [path, bytes] : entries_) out.push_back(path);
  return out;
}

}  // namespace korvane::webui
