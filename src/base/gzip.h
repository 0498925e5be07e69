#pragma once
// The one gzip writer: a single member at level 9 whose header is exactly
// 1F 8B 08 00 00 00 00 00 02 FF (no name, time 0, best compression, OS unknown), so the same
// bytes give the same file on every machine.

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace korvane::base {

struct GzipError {
  std::string message;  // the compressor's text
};

std::variant<std::vector<std::uint8_t>, GzipError> gzip_bytes(std::span<const std::uint8_t> bytes);

}  // namespace korvane::base
