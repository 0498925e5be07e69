#pragma once
// Brotli streams for bundle fixtures, made in the test rather than stored as opaque bytes.

#include <brotli/encode.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace korvane::testing {

inline std::string brotli(std::string_view bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
  std::size_t size = out.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                        reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                        reinterpret_cast<std::uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

}  // namespace korvane::testing
