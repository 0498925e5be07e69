/*
 * Decodes a whole in-memory brotli stream by calling the decoder repeatedly with a fixed output
 * buffer and collecting the pieces in a string. The decoder state is released on every way out.
 */
#include "webui/brotli_stream.h"

#include <brotli/decode.h>

#include <cstdint>
#include <memory>

namespace korvane::webui {

std::optional<std::string> decompress_brotli(std::string_view stream) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return std::nullopt;

  std::string out;
  std::size_t available_in = stream.size();
  const auto* next_in = reinterpret_cast<const std::uint8_t*>(stream.data());
  for (;;) {
    std::uint8_t chunk[16384];
    std::size_t available_out = sizeof chunk;
    std::uint8_t* next_out = chunk;
    // The decoder advances next_in and lowers available_in itself, so both live outside the loop,
    // while the output pair starts afresh each round.
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // Appended before the result is looked at, since the final round can deliver bytes too: 40,000
    // bytes arrive as 16,384, 16,384 and 7,232.
    out.append(reinterpret_cast<const char*>(chunk), sizeof chunk - available_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the end of the stream mean the entry is not what was stored.
        if (available_in != 0) return std::nullopt;
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      // All input was handed over at the start, so there is nothing more to give; empty input ends
      // here as well.
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // the stream ends early
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return std::nullopt;
    }
  }
}

}  // namespace korvane::webui
