#pragma once
// The page bundle: every asset of the user interface, kept compressed and decoded on each ask.

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "webui/bundle_entry.h"

namespace korvane::webui {

class PageBundle {
 public:
  PageBundle() = default;
  // The entries' bytes are not copied: they must outlive the bundle (the compiled-in
  // tables live for the whole process). A later entry with the same path wins.
  explicit PageBundle(std::span<const BundleEntry> entries);

  // The decoded bytes of the asset at `path` (with its leading "/"); none when the path is not
  // in the bundle or its stream does not decode.
  std::optional<std::string> bytes(std::string_view path) const;
  // Every path, in byte order.
  std::vector<std::string> paths() const;
  std::size_t size() const { return entries_.size(); }

 private:
  std::map<std::string, std::string_view, std::less<>> entries_;
};

}  // namespace korvane::webui
