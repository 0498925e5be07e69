#pragma once
// Reads back the PNG files the program writes (8-bit RGBA, rows with filter 0), to check a
// screenshot's size and pixels. Not a general PNG reader: anything else gives none.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace korvane::testing {

struct DecodedPng {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;

  // The pixel at (x, y) as 0xRRGGBBAA.
  std::uint32_t at(std::uint32_t x, std::uint32_t y) const {
    const std::uint8_t* p = &rgba[(std::size_t{y} * width + x) * 4];
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
  }
};

std::optional<DecodedPng> decode_png(std::string_view file);

}  // namespace korvane::testing
