/*
 * Walks the chunks of a PNG, accepts a single pixel format, joins the compressed data and inflates
 * it into rows, from which the leading filter bytes are then stripped. A failed check on the way
 * gives no image.
 */
#include "support/png_reader.h"

#include <zlib.h>

#include <string>

namespace korvane::testing {
namespace {

std::uint32_t be32(std::string_view bytes, std::size_t at) {
  auto b = [&](std::size_t i) {
    // Going through unsigned char keeps bytes from 0x80 up from being sign-extended and spoiling
    // the other bits.
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]));
  };
  return b(at) << 24 | b(at + 1) << 16 | b(at + 2) << 8 | b(at + 3);
}

}  // namespace

std::optional<DecodedPng> decode_png(std::string_view file) {
  if (file.size() < 8 || file.substr(0, 8) != std::string_view("\x89PNG\r\n\x1a\n", 8)) {
    return std::nullopt;
  }
  DecodedPng png;
  std::string stream;
  // Besides its data a chunk has 12 bytes: length, type and checksum, four each.
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const std::uint32_t length = be32(file, at);
    if (at + 12 + length > file.size()) return std::nullopt;
    const std::string_view type = file.substr(at + 4, 4);
    const std::string_view data = file.substr(at + 8, length);
    if (type == "IHDR") {
      // The five bytes stand for 8 bits per channel, RGBA, and default compression, filtering and
      // no interlacing.
      if (length != 13 || data.substr(8, 5) != std::string_view("\x08\x06\0\0\0", 5)) {
        return std::nullopt;
      }
      png.width = be32(data, 0);
      png.height = be32(data, 4);
    } else if (type == "IDAT") {
      // The zlib stream may be cut anywhere between IDAT chunks, so the pieces are joined before
      // inflating.
      stream += data;
    }
    at += 12 + length;
  }
  const std::size_t row = std::size_t{png.width} * 4;
  // Each row has a filter byte in front: an image 2 wide and 3 high needs 3 * (8 + 1) = 27 bytes.
  std::vector<std::uint8_t> raw((row + 1) * png.height);
  uLongf size = raw.size();
  if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(stream.data()), stream.size()) !=
          Z_OK ||
      size != raw.size()) {
    return std::nullopt;
  }
  for (std::uint32_t y = 0; y < png.height; ++y) {
    if (raw[y * (row + 1)] != 0) return std::nullopt;
    png.rgba.insert(png.rgba.end(), raw.begin() + y * (row + 1) + 1,
                    raw.begin() + (y + 1) * (row + 1));
  }
  return png;
}

}  // namespace korvane::testing
