#pragma once
// How a page's request for a path is answered from the bundle. The custom scheme of the window
// shell and the development server of kvtool both answer through answer_asset_request.

#include <optional>
#include <string>
#include <string_view>

#include "webui/page_bundle.h"

namespace korvane::webui {

struct AssetResponse {
  int status = 200;
  std::string content_type;
  std::string body;
};

// `target` is the request's path, possibly with a query and a fragment, still percent-encoded.
// None only when not even "index.html" can be served.
std::optional<AssetResponse> answer_asset_request(const PageBundle& bundle,
                                                  std::string_view target);

// Percent-decoding; the result is read as UTF-8 with each invalid sequence replaced by U+FFFD.
// A "%" not followed by two hexadecimal digits stays as it is.
std::string percent_decode_lossy(std::string_view text);

// The content type for a file name by its extension; "application/octet-stream" for others.
std::string_view content_type_for(std::string_view path);

}  // namespace korvane::webui
