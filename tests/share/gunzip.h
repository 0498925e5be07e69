#pragma once
// A plain zlib reader of one gzip member, to check what the program's writer produced.

#include <gtest/gtest.h>
#include <zlib.h>

#include "support/frames.h"

namespace korvane::testing {

inline Bytes gunzip(const Bytes& gz) {
  z_stream stream{};
  EXPECT_EQ(inflateInit2(&stream, 15 + 16), Z_OK);
  Bytes out;
  Bytes chunk(1 << 16);
  stream.next_in = const_cast<Bytef*>(gz.data());
  stream.avail_in = static_cast<uInt>(gz.size());
  int code = Z_OK;
  while (code == Z_OK) {
    stream.next_out = chunk.data();
    stream.avail_out = static_cast<uInt>(chunk.size());
    code = inflate(&stream, Z_NO_FLUSH);
    out.insert(out.end(), chunk.data(), chunk.data() + (chunk.size() - stream.avail_out));
  }
  EXPECT_EQ(code, Z_STREAM_END);
  EXPECT_EQ(stream.avail_in, 0u) << "one member, nothing after it";
  inflateEnd(&stream);
  return out;
}

}  // namespace korvane::testing
