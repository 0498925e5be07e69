#pragma once
// One compiled-in page asset: its request path and its bytes as one brotli stream.

#include <string_view>

namespace korvane::webui {

struct BundleEntry {
  std::string_view path;        // begins with "/", UTF-8
  std::string_view compressed;  // one complete brotli stream
};

}  // namespace korvane::webui
