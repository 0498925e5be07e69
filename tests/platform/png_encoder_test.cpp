/*
 * Checks the PNG encoder byte by byte: one complete known file, the chunk layout and checksums of
 * many shapes, and the pixels recovered by inflating the data with zlib. Sizes that do not fit the
 * buffer must come back as a failure value. The tests take the file apart at fixed offsets, using
 * their own slow checksum and zlib rather than the encoder's code, so a mistake shared by writer
 * and checker is unlikely to hide.
 */
#include "platform/png_encoder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace korvane::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The checksum done the slow way, bit by bit, as the file format defines it, so the
// encoder's faster one is checked against an independent form.
std::uint32_t bitwise_crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // The low bit is turned into a mask: 0 - 1 wraps to all ones and 0 - 0 stays 0. The polynomial
    // is thus mixed in only when the bit shifted out was 1, without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::uint32_t be32(const Bytes& bytes, std::size_t at) {
  // Widened before shifting, because a byte promoted to int and shifted by 24 could reach the sign
  // bit. There is no bounds check, so the caller must know that four bytes exist from this
  // position.
  return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
         std::uint32_t{bytes[at + 2]} << 8 | std::uint32_t{bytes[at + 3]};
}

Bytes encode_ok(std::uint32_t width, std::uint32_t height, const Bytes& rgba) {
  auto result = encode_png(width, height, rgba);
  if (auto* failure = std::get_if<PngFailure>(&result)) {
    // Records the failure and goes on with an empty result, since a fatal assertion cannot be used
    // in a function that returns a value. Callers that index into the result check its size first.
    ADD_FAILURE() << failure->message;
    return {};
  }
  return std::get<PngBytes>(std::move(result));
}

Bytes inflate_all(const std::uint8_t* data, std::size_t size, std::size_t expected) {
  // The 16 spare bytes let a stream that is slightly too long inflate fully, so the caller sees a
  // wrong size instead of a bare zlib error.
  Bytes out(expected + 16);
  // Passed in as the capacity and set by zlib to the number of bytes written.
  uLongf out_size = out.size();
  EXPECT_EQ(uncompress(out.data(), &out_size, data, size), Z_OK);
  out.resize(out_size);
  return out;
}

TEST(PngEncoder, OneRedPixelIsTheKnownFile) {
  const Bytes expected = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A,                          // signature
      0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x01,  // IHDR, width
      0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4,  // height .. CRC
      0x89, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63,  // IDAT
      0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0x00, 0x05, 0x00, 0x01, 0xFF, 0x89, 0x99,
      0x3D, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42,  // IEND
      0x60, 0x82};
  EXPECT_EQ(encode_ok(1, 1, {0xFF, 0x00, 0x00, 0xFF}), expected);
}

// Every shape decodes back to its pixels, with the file's structure intact.
TEST(PngEncoder, ShapesRoundTripThroughZlib) {
  struct Case {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    bool noise;  // random pixels (hardly compressible) instead of a gradient
  };
  const Case cases[] = {
      {"one pixel", 1, 1, false},
      {"one row", 257, 1, false},
      {"one column", 1, 300, true},
      {"small noise", 7, 5, true},
      {"square gradient", 64, 64, false},
      {"wide noise", 1000, 40, true},
      {"more than the working buffer", 300, 300, true},
  };
  // A fixed seed gives the same noise on each run, so a failure can be repeated.
  std::mt19937 random(42);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes rgba(std::size_t{c.width} * c.height * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i) {
      rgba[i] = c.noise ? static_cast<std::uint8_t>(random()) : static_cast<std::uint8_t>(i * 7);
    }
    const Bytes png = encode_ok(c.width, c.height, rgba);
    // The fixed parts are 8 bytes of signature, 25 of IHDR, 12 around the IDAT data and 12 of
    // IEND, 57 in all. Stopping here keeps the reads below inside the file.
    ASSERT_GE(png.size(), 57u);

    // IHDR
    EXPECT_EQ(be32(png, 8), 13u);
    EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
    EXPECT_EQ(be32(png, 16), c.width);
    EXPECT_EQ(be32(png, 20), c.height);
    // Eight bits per channel, colour type 6 (RGBA), then the standard compression and filter
    // methods and no interlacing.
    EXPECT_EQ(Bytes(png.begin() + 24, png.begin() + 29), (Bytes{8, 6, 0, 0, 0}));
    // A chunk's checksum covers its type and data but not its length: 4 + 13 = 17 bytes starting
    // at 12.
    EXPECT_EQ(be32(png, 29), bitwise_crc32(png.data() + 12, 17));

    // IDAT: the whole stream, length 57 + n in all.
    const std::uint32_t n = be32(png, 33);
    ASSERT_EQ(png.size(), 57u + n);
    EXPECT_EQ(std::string(png.begin() + 37, png.begin() + 41), "IDAT");
    EXPECT_EQ(png[41], 0x78);
    EXPECT_EQ(png[42], 0x9C);
    EXPECT_EQ(be32(png, 41 + n), bitwise_crc32(png.data() + 37, 4 + n));

    // IEND
    EXPECT_EQ(Bytes(png.end() - 12, png.end()),
              (Bytes{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82}));

    const std::size_t row = std::size_t{c.width} * 4;
    // Each row is stored with one filter byte in front. A 7 x 5 picture has rows of 28 bytes and
    // inflates to 29 * 5 = 145.
    const Bytes raw = inflate_all(png.data() + 41, n, (row + 1) * c.height);
    ASSERT_EQ(raw.size(), (row + 1) * c.height);
    for (std::uint32_t y = 0; y < c.height; ++y) {
      const auto* line = raw.data() + y * (row + 1);
      // Filter 0 leaves the row as it is, which is why it can be compared with the input directly.
      ASSERT_EQ(line[0], 0) << "row " << y;
      ASSERT_TRUE(std::equal(line + 1, line + 1 + row, rgba.begin() + y * row)) << "row " << y;
    }
  }
}

// The buffer must hold exactly width * height * 4 bytes, so 2 x 2 needs 16 and both 15 and 17
// fail. In the last row 0x40000000 * 4 is 2^32, which would wrap to 0 in 32-bit arithmetic and
// seem to match the empty buffer.
TEST(PngEncoder, BadSizesAreFailuresNotFiles) {
  struct Case {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    std::size_t buffer;
  };
  const Case cases[] = {
      {"zero width", 0, 1, 0},
      {"zero height", 1, 0, 0},
      {"short buffer", 2, 2, 15},
      {"long buffer", 2, 2, 17},
      {"empty buffer", 3, 3, 0},
      {"one row missing", 4, 3, 32},
      {"size overflows", 0xFFFFFFFF, 0xFFFFFFFF, 16},
      {"size that wraps to 0 in 32 bits", 0x40000000, 4, 0},
  };
  for (const Case& c : cases) {
    const Bytes rgba(c.buffer, 0x80);
    auto result = encode_png(c.width, c.height, rgba);
    ASSERT_TRUE(std::holds_alternative<PngFailure>(result)) << c.name;
    EXPECT_FALSE(std::get<PngFailure>(result).message.empty()) << c.name;
  }
}

TEST(PngEncoder, ChunksCarryLengthTypeDataAndChecksum) {
  struct Case {
    const char* type;
    Bytes data;
    Bytes expected;
  };
  const Case cases[] = {
      {"IEND", {}, {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82}},
      {"tEXt",
       {'a', 0, 'b'},
       {0, 0, 0, 3, 't', 'E', 'X', 't', 'a', 0, 'b', 0x00, 0x00, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    Bytes out = {0xEE};  // appended after what is there
    write_png_chunk(out, c.type, c.data);
    Bytes expected = c.expected;
    // Skips the 4 length bytes in front and leaves out the 4 checksum bytes at the end: for the
    // tEXt row 15 - 8 = 7 bytes, the type and three of data.
    const std::uint32_t crc = bitwise_crc32(expected.data() + 4, expected.size() - 8);
    // Writes the checksum over the last four bytes, highest byte first, with shifts of 24, 16, 8
    // and 0.
    for (int i = 0; i < 4; ++i) expected[expected.size() - 4 + i] = crc >> (24 - 8 * i);
    expected.insert(expected.begin(), 0xEE);
    EXPECT_EQ(out, expected) << c.type;
  }
}

// The slow checksum is held to the same known values as the encoder's, which justifies using it as
// the reference in the other tests and on the large buffer below.
TEST(PngEncoder, ChecksumMatchesKnownValues) {
  struct Case {
    std::string bytes;
    std::uint32_t crc;
  };
  const Case cases[] = {
      {"", 0x00000000},
      {"IEND", 0xAE426082},
      {"123456789", 0xCBF43926},
  };
  for (const Case& c : cases) {
    Bytes bytes(c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(png_crc32(bytes), c.crc) << c.bytes;
    EXPECT_EQ(bitwise_crc32(bytes.data(), bytes.size()), c.crc) << c.bytes;
  }
  Bytes large(100000);
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i * 31 + 5);
  EXPECT_EQ(png_crc32(large), bitwise_crc32(large.data(), large.size()));
}

}  // namespace
}  // namespace korvane::platform
