/*
 * Compresses a byte span in memory into one gzip member with zlib. The stream is set up, the
 * header attached before the first deflate call, then input is fed in pieces and output drained
 * through a reused chunk into the result. Each return after a successful init ends the stream
 * first.
 */
#include "base/gzip.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace korvane::base {
namespace {

constexpr int kGzipWindowBits = 15 + 16;  // a gzip wrapper instead of zlib's
constexpr int kMemoryLevel = 8;
constexpr int kUnknownOs = 255;

GzipError error_of(const z_stream& stream, int code) {
  return GzipError{stream.msg != nullptr ? stream.msg : zError(code)};
}

}  // namespace

std::variant<std::vector<std::uint8_t>, GzipError> gzip_bytes(std::span<const std::uint8_t> bytes) {
  z_stream stream{};
  int code = deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, kGzipWindowBits, kMemoryLevel,
                          Z_DEFAULT_STRATEGY);
  if (code != Z_OK) return error_of(stream, code);
  // zlib's own header says which system wrote it; this one says nothing about the machine.
  gz_header header{};
  header.os = kUnknownOs;
  // zlib keeps this pointer, so header must stay alive until deflate has written it.
  code = deflateSetHeader(&stream, &header);
  if (code != Z_OK) {
    GzipError error = error_of(stream, code);
    deflateEnd(&stream);
    return error;
  }

  std::vector<std::uint8_t> out;
  out.reserve(bytes.size() > 1 ? bytes.size() / 2 : 0);
  std::vector<std::uint8_t> chunk(1 << 16);
  const std::uint8_t* next = bytes.data();
  std::size_t left = bytes.size();
  // Runs at least once, so empty input still gets Z_FINISH and yields a complete member.
  do {
    // avail_in is a uInt: with 32 bits, 5 GiB goes in as 4294967295 bytes, then 1073741825.
    const std::size_t take = std::min<std::size_t>(left, std::numeric_limits<uInt>::max());
    stream.next_in = const_cast<Bytef*>(next);
    stream.avail_in = static_cast<uInt>(take);
    next += take;
    left -= take;
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    // A full chunk may hide pending output, so deflate is called again until it leaves room.
    do {
      stream.next_out = chunk.data();
      stream.avail_out = static_cast<uInt>(chunk.size());
      code = deflate(&stream, flush);
      // Z_BUF_ERROR is let through: it only means a call had nothing to do.
      if (code == Z_STREAM_ERROR) {
        GzipError error = error_of(stream, code);
        deflateEnd(&stream);
        return error;
      }
      out.insert(out.end(), chunk.data(), chunk.data() + (chunk.size() - stream.avail_out));
    } while (stream.avail_out == 0);
  } while (left > 0);
  deflateEnd(&stream);
  if (code != Z_STREAM_END) return GzipError{zError(code)};
  return out;
}

}  // namespace korvane::base
