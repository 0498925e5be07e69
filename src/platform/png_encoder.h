#pragma once
// A minimal PNG writer for screenshots: 8-bit RGBA, one IHDR, the whole image in one IDAT
// (zlib level 6, every row with filter 0), IEND, no ancillary chunks.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korvane::platform {

struct PngFailure {
  std::string message;
};

using PngBytes = std::vector<std::uint8_t>;

// The bytes of a PNG file for `rgba`: rows top to bottom, pixels left to right, four bytes
// red, green, blue, alpha each. Width and height must be at least 1 and the buffer exactly
// width × height × 4 bytes long; anything else, or a compressor failure, is a failure and
// never a damaged file.
std::variant<PngBytes, PngFailure> encode_png(std::uint32_t width, std::uint32_t height,
                                              std::span<const std::uint8_t> rgba);

// Appends one chunk: data length (big-endian), the 4-byte type, the data, then the CRC-32
// of type and data (big-endian). The caller keeps data below 2^31 bytes.
void write_png_chunk(PngBytes& out, std::string_view type, std::span<const std::uint8_t> data);

// The PNG (ISO 3309) CRC-32 of the bytes.
std::uint32_t png_crc32(std::span<const std::uint8_t> bytes);

}  // namespace korvane::platform
