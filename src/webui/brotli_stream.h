#pragma once
// Decoding of one complete brotli stream (RFC 7932).

#include <optional>
#include <string>
#include <string_view>

namespace korvane::webui {

// The decoded bytes; none when the stream is malformed, ends early or is followed by more bytes.
std::optional<std::string> decompress_brotli(std::string_view stream);

}  // namespace korvane::webui
