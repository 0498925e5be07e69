// tests/data/framing/sample_stream.bin is generated here, so its contents are readable: run
//   KV_WRITE_SAMPLES=1 build/debug/tests/korvane_tests --gtest_filter='SampleStream.*'
// to write it again. Without the variable, the test checks the committed file still holds
// these frames.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "support/frames.h"
#include "support/temp_dir.h"
#include "wire/framing.h"

namespace korvane::decode {

using wire::ByteView;
using wire::FlattenScratch;
using wire::split_stream_frames;
using wire::visit_flat_frames;

namespace {

using namespace korvane::testing;

struct SampleStream {
  Bytes bytes;
  std::vector<Bytes> plain_frames;  // what flattening yields, in order
  std::size_t tail = 0;             // bytes of the incomplete last frame
};

// A record-like body: two 32-bit ids, a varint and a few flag bytes.
Bytes record_body(std::uint32_t id, std::uint32_t other, std::uint32_t amount) {
  return concat({le32(id), le32(other), varint(amount), hex("01 00 02")});
}

SampleStream sample_stream() {
  SampleStream sample;
  const Bytes first = frame(0x0438, record_body(1001, 2002, 350));
  const Bytes large = frame(0x0140, random_bytes(150, 2));  // two-byte length
  std::vector<Bytes> bundled;
  for (std::uint32_t i = 0; i < 5; ++i) {
    bundled.push_back(frame(0x0438, record_body(1001, 2002 + i, 100 * i + 7)));
  }
  const std::vector<Bytes> nested = {frame(0x0102, {0x05, 0x06}), frame(0x0103, {0x07})};
  const Bytes inner = concat({bundled[0], bundled[1], bundled[2], zeros(1), bundled[3], bundled[4],
                              inner_bundle(concat({nested[0], nested[1]}))});
  const Bytes last = frame(0x0102, {});
  const Bytes cut = frame(0x0438, record_body(1001, 2010, 999));

  sample.tail = 5;
  sample.bytes = concat({first, zeros(2), large, stream_bundle(inner), hex("02 03 80 00"), last,
                         ByteView(cut).first(sample.tail)});
  sample.plain_frames = {first, large};
  sample.plain_frames.insert(sample.plain_frames.end(), bundled.begin(), bundled.end());
  sample.plain_frames.insert(sample.plain_frames.end(), nested.begin(), nested.end());
  sample.plain_frames.push_back(last);
  return sample;
}

TEST(SampleStream, FileHoldsTheGeneratedFrames) {
  const std::filesystem::path path =
      std::filesystem::path(KV_TEST_DATA_DIR) / "framing" / "sample_stream.bin";
  const SampleStream sample = sample_stream();
  if (std::getenv("KV_WRITE_SAMPLES") != nullptr) {
    write_file(path, std::string_view(reinterpret_cast<const char*>(sample.bytes.data()),
                                      sample.bytes.size()));
  }
  const std::string text = read_file(path);
  const Bytes file(text.begin(), text.end());
  ASSERT_FALSE(file.empty()) << path;

  std::vector<Bytes> frames;
  FlattenScratch scratch;
  visit_flat_frames(file, 0, true, scratch,
                    [&frames](ByteView f) { frames.emplace_back(f.begin(), f.end()); });
  EXPECT_EQ(frames, sample.plain_frames);
  EXPECT_EQ(split_stream_frames(file).consumed, file.size() - sample.tail);
}

}  // namespace
}  // namespace korvane::decode
