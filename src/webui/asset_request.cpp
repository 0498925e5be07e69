/*
 * Turns a request target into a bundle key and answers with the asset's bytes and content type.
 * The target is cut at the query or fragment, loses one trailing slash, is percent-decoded and
 * then tried under three names, with the application page as the last resort. Keys are compared as
 * plain text with the bundle's paths, so no file system is involved.
 */
#include "webui/asset_request.h"

#include <array>

#include "base/unicode_text.h"

namespace korvane::webui {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only the text is lower-cased, so the suffix must be given in lower case.
bool ends_with_ascii_nocase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  text = text.substr(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

}  // namespace

std::string percent_decode_lossy(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Decoding is a single pass: "%2541" becomes "%41" and is not decoded again.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        bytes.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    bytes.push_back(text[i]);
  }
  // Checked only once all bytes are gathered, because one character may span several escapes, as
  // "%C3%A9" does for U+00E9.
  if (base::is_valid_utf8(bytes)) return bytes;
  std::string out;
  out.reserve(bytes.size() + 8);
  for (char32_t c : base::decode_utf8_lossy(bytes)) base::append_utf8(out, c);
  return out;
}

std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kTypes = {{
      {".html", "text/html"},
      {".css", "text/css"},
      {".js", "text/javascript"},
      {".json", "application/json"},
      {".png", "image/png"},
  }};
  for (const auto& [extension, type] : kTypes) {
    if (ends_with_ascii_nocase(path, extension)) return type;
  }
  return "application/octet-stream";
}

std::optional<AssetResponse> answer_asset_request(const PageBundle& bundle,
                                                  std::string_view target) {
  // The query and the fragment are not part of the path.
  std::string_view raw = target.substr(0, target.find_first_of("?#"));
  // Lets "/docs/" find the same assets as "/docs"; "/" becomes empty and so turns into
  // "index.html" below.
  if (!raw.empty() && raw.back() == '/') raw.remove_suffix(1);
  std::string path = percent_decode_lossy(raw);
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    // One leading slash is dropped and put back in the key, so "app.js" and "/app.js" ask for the
    // same asset.
    path.erase(0, 1);
  }
  const std::string key = "/" + path;

  // The exact name comes first: "/docs" tries "/docs", "/docs.html" and "/docs/index.html". A
  // candidate whose stream does not decode is passed over like a missing one.
  const std::array<std::string, 3> candidates = {key, key + ".html", key + "/index.html"};
  for (const std::string& candidate : candidates) {
    if (auto body = bundle.bytes(candidate)) {
      // The type follows the name that matched, so "/docs" served from "/docs.html" is sent as
      // text/html.
      return AssetResponse{200, std::string(content_type_for(candidate)), std::move(*body)};
    }
  }
  // Whatever is not in the bundle is answered with the application page.
  if (auto body = bundle.bytes("/index.html")) {
    // The status stays 200 even for an unknown path, so a caller cannot tell a missing asset by
    // the status.
    return AssetResponse{200, "text/html", std::move(*body)};
  }
  return std::nullopt;
}

}  // namespace korvane::webui
