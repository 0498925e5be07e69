#include "platform/png_encoder.h"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <new>
#include <optional>

namespace korvane::platform {
namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr int kCompressionLevel = 6;
constexpr std::size_t kWorkingBufferSize = 32 * 1024;
// A chunk's length field is limited to 2^31 - 1 by the file format.
constexpr std::size_t kMaxChunkData = 0x7FFFFFFF;
// zlib counts input in unsigned int; larger images are fed in slices.
constexpr std::size_t kMaxZlibSlice = std::numeric_limits<uInt>::max();

void append_be32(PngBytes& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 24));
  out.push_back(static_cast<std::uint8_t>(value >> 16));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

void put_be32(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value >> 24);
  at[1] = static_cast<std::uint8_t>(value >> 16);
  at[2] = static_cast<std::uint8_t>(value >> 8);
  at[3] = static_cast<std::uint8_t>(value);
}

std::string zlib_error_text(int code, const char* message) {
  return fmt::format("compressor failed: {} ({})", message ? message : "no message", code);
}

// A zlib stream appended to `out` as the raw image data is fed to it. The rows are fed
// straight from the caller's pixels, each after its filter byte: the stream is the same as
// for one contiguous copy, without the copy.
class Deflater {
 public:
  explicit Deflater(PngBytes& out) : out_(out) {
    const int code = deflateInit(&stream_, kCompressionLevel);
    if (code != Z_OK) failure_ = zlib_error_text(code, stream_.msg);
    started_ = code == Z_OK;
  }
  ~Deflater() {
    if (started_) deflateEnd(&stream_);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  void feed(const std::uint8_t* data, std::size_t size) {
    while (size > 0 && !failure_) {
      const std::size_t slice = std::min(size, kMaxZlibSlice);
      run(data, slice, Z_NO_FLUSH);
      data += slice;
      size -= slice;
    }
  }
  // Ends the stream; the failure, if any step failed.
  std::optional<std::string> finish() {
    if (!failure_) run(nullptr, 0, Z_FINISH);
    return failure_;
  }

 private:
  void run(const std::uint8_t* data, std::size_t size, int flush) {
    // zlib's input pointer is not const in its older interface; it only reads through it.
    stream_.next_in = const_cast<Bytef*>(data);
    stream_.avail_in = static_cast<uInt>(size);
    while (true) {
      stream_.next_out = buffer_.data();
      stream_.avail_out = static_cast<uInt>(buffer_.size());
      const int code = deflate(&stream_, flush);
      out_.insert(out_.end(), buffer_.data(),
                  buffer_.data() + (buffer_.size() - stream_.avail_out));
      if (code == Z_STREAM_END) return;
      if (code != Z_OK && code != Z_BUF_ERROR) {
        failure_ = zlib_error_text(code, stream_.msg);
        return;
      }
      // Without finishing, a call that left output room has taken all the input.
      if (flush != Z_FINISH && stream_.avail_out != 0) return;
    }
  }

  PngBytes& out_;
  z_stream stream_{};
  bool started_ = false;
  std::optional<std::string> failure_;
  std::array<std::uint8_t, kWorkingBufferSize> buffer_;
};

}  // namespace

std::uint32_t png_crc32(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint32_t>(crc32_z(0, bytes.data(), bytes.size()));
}

void write_png_chunk(PngBytes& out, std::string_view type, std::span<const std::uint8_t> data) {
  append_be32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t typed_from = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  append_be32(out, png_crc32(std::span(out).subspan(typed_from)));
}

std::variant<PngBytes, PngFailure> encode_png(std::uint32_t width, std::uint32_t height,
                                              std::span<const std::uint8_t> rgba) {
  if (width == 0 || height == 0) {
    return PngFailure{
        fmt::format("image size {}x{}: width and height must be at least 1", width, height)};
  }
  std::size_t row_bytes = 0;
  std::size_t pixel_bytes = 0;
  std::size_t raw_bytes = 0;
  if (__builtin_mul_overflow(std::size_t{width}, std::size_t{4}, &row_bytes) ||
      __builtin_mul_overflow(row_bytes, std::size_t{height}, &pixel_bytes) ||
      __builtin_mul_overflow(row_bytes + 1, std::size_t{height}, &raw_bytes)) {
    return PngFailure{fmt::format("image size {}x{} is too large", width, height)};
  }
  if (rgba.size() != pixel_bytes) {
    return PngFailure{fmt::format("pixel buffer holds {} bytes; a {}x{} image needs {}",
                                  rgba.size(), width, height, pixel_bytes)};
  }

  PngBytes out;
  try {
    out.reserve(raw_bytes / 4 + 1024);
  } catch (const std::bad_alloc&) {
    return PngFailure{fmt::format("no memory for a {}x{} image", width, height)};
  }
  out.insert(out.end(), kSignature.begin(), kSignature.end());
  std::array<std::uint8_t, 13> header{};
  put_be32(header.data(), width);
  put_be32(header.data() + 4, height);
  header[8] = 8;  // bit depth
  header[9] = 6;  // truecolour with alpha
  write_png_chunk(out, "IHDR", header);

  // The stream is compressed straight into the IDAT chunk; its length is filled in after.
  const std::size_t length_at = out.size();
  append_be32(out, 0);
  out.insert(out.end(), {'I', 'D', 'A', 'T'});
  try {
    Deflater deflater(out);
    constexpr std::uint8_t kFilterNone = 0;
    for (std::uint32_t row = 0; row < height; ++row) {
      deflater.feed(&kFilterNone, 1);
      deflater.feed(rgba.data() + std::size_t{row} * row_bytes, row_bytes);
    }
    if (std::optional<std::string> failure = deflater.finish()) {
      return PngFailure{std::move(*failure)};
    }
  } catch (const std::bad_alloc&) {
    return PngFailure{fmt::format("no memory for the compressed {}x{} image", width, height)};
  }
  const std::size_t stream_bytes = out.size() - length_at - 8;
  if (stream_bytes > kMaxChunkData) {
    return PngFailure{
        fmt::format("compressed image of {} bytes does not fit one chunk", stream_bytes)};
  }
  put_be32(out.data() + length_at, static_cast<std::uint32_t>(stream_bytes));
  append_be32(out, png_crc32(std::span(out).subspan(length_at + 4)));
  write_png_chunk(out, "IEND", {});
  return out;
}

}  // namespace korvane::platform
