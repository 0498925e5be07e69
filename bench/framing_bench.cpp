// Throughput of the stream splitter and the flattener on a realistic synthetic stream and on
// adversarial input, beside a bare LZ4_decompress_safe loop over the same bundles and the
// flattener's own block decoder in the same loop. Every figure counts the stream's bytes, so
// MB/s of flattening and of bare LZ4 compare directly.
#include <benchmark/benchmark.h>
#include <lz4.h>

#include <algorithm>
#include <random>
#include <vector>

#include "wire/byte_cursor.h"
#include "wire/framing.h"
#include "wire/lz4_block.h"
// The fixture builders, compiled into this program (benchmarks build from one source).
#include "support/frames.h"

namespace {

using korvane::wire::ByteView;

// On a shared machine the fastest repetition is the steadiest figure.
double fastest(const std::vector<double>& times) {
  return *std::min_element(times.begin(), times.end());
}
using korvane::testing::Bytes;
using namespace korvane::testing;

// A record-like frame of about 15 to 60 bytes: a fixed layout per code whose fields come from
// small sets (a few actors and targets, a handful of skills, a few flag values), an amount
// that varies freely, up to three multi-hit parts, and a constant tail per code.
Bytes small_frame(std::mt19937& rng) {
  static constexpr std::uint16_t kCodes[] = {0x0438, 0x0438, 0x0438, 0x0140, 0x0102, 0x0521};
  const std::size_t kind = rng() % 6;
  Bytes body = concat({le32(0x0001'2000 + rng() % 6), le32(0x0004'7000 + rng() % 3),
                       varint(11'000'000 + 10 * (rng() % 12)), varint(rng() % 100'000),
                       Bytes{static_cast<std::uint8_t>(rng() % 4)}});
  for (std::size_t part = rng() % 4; part > 0; --part) {
    const Bytes amount = varint(rng() % 10'000);
    body.insert(body.end(), amount.begin(), amount.end());
  }
  const Bytes tail(4 + 2 * kind, static_cast<std::uint8_t>(kind));
  body.insert(body.end(), tail.begin(), tail.end());
  return frame(kCodes[kind], body);
}

Bytes bundle_frames(std::mt19937& rng, std::size_t count) {
  Bytes inner;
  for (std::size_t i = 0; i < count; ++i) {
    const Bytes f = small_frame(rng);
    inner.insert(inner.end(), f.begin(), f.end());
  }
  return inner;
}

// About 1 MiB: runs of plain frames with now and then a zero byte, an LZ4 bundle of 20 to 60
// frames every 20 frames, one bundle in five holding a nested bundle (itself sometimes nested).
Bytes realistic_stream() {
  std::mt19937 rng(7);
  Bytes stream;
  while (stream.size() < (1u << 20)) {
    for (int i = 0; i < 20; ++i) {
      const Bytes f = small_frame(rng);
      stream.insert(stream.end(), f.begin(), f.end());
      if (rng() % 16 == 0) stream.push_back(0);
    }
    Bytes inner = bundle_frames(rng, 20 + rng() % 40);
    if (rng() % 5 == 0) {
      Bytes deeper = bundle_frames(rng, 10);
      if (rng() % 2 == 0) deeper = concat({deeper, inner_bundle(bundle_frames(rng, 5))});
      inner = concat({inner, inner_bundle(deeper)});
    }
    const Bytes b = stream_bundle(inner);
    stream.insert(stream.end(), b.begin(), b.end());
  }
  return stream;
}

Bytes repeated_ff() {
  return Bytes(1u << 20, 0xFF);
}
Bytes all_zeros() {
  return Bytes(1u << 20, 0);
}
Bytes junk() {
  return random_bytes(1u << 20, 11);
}

// Two bytes that each cost a step of their own: a padded zero length, then a zero.
Bytes repeated_80_00() {
  Bytes bytes(1u << 20, 0);
  for (std::size_t i = 0; i < bytes.size(); i += 2) bytes[i] = 0x80;
  return bytes;
}

const Bytes& input(int which) {
  static const Bytes inputs[] = {realistic_stream(), all_zeros(), junk(), repeated_ff(),
                                 repeated_80_00()};
  return inputs[which];
}

const char* input_name(int which) {
  static const char* names[] = {"realistic", "zeros", "random_junk", "ff_repeated",
                                "80_00_repeated"};
  return names[which];
}

void BM_SplitStreamFrames(benchmark::State& state) {
  const Bytes& bytes = input(static_cast<int>(state.range(0)));
  korvane::wire::FrameSplit split;
  for (auto _ : state) {
    korvane::wire::split_stream_frames(bytes, split);
    benchmark::DoNotOptimize(split.spans.data());
  }
  state.SetLabel(input_name(static_cast<int>(state.range(0))));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["frames"] = static_cast<double>(split.spans.size());
}
BENCHMARK(BM_SplitStreamFrames)->DenseRange(0, 4)->ComputeStatistics("min", fastest);

void BM_FlattenFrames(benchmark::State& state) {
  const Bytes& bytes = input(static_cast<int>(state.range(0)));
  korvane::wire::FlattenScratch scratch;
  std::vector<std::uint8_t> out;
  for (auto _ : state) {
    out.clear();
    korvane::wire::flatten_frames(bytes, out, 0, true, scratch);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel(input_name(static_cast<int>(state.range(0))));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["out_bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_FlattenFrames)->DenseRange(0, 4)->ComputeStatistics("min", fastest);

// The flattener as the simple call makes it: a fresh zeroed buffer for every bundle.
void BM_FlattenFramesFreshBuffers(benchmark::State& state) {
  const Bytes& bytes = input(0);
  std::vector<std::uint8_t> out;
  for (auto _ : state) {
    out.clear();
    korvane::wire::flatten_frames(bytes, out, 0, true);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel("realistic");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_FlattenFramesFreshBuffers)->ComputeStatistics("min", fastest);

// Every bundle content the flattener decodes, at every level, with its declared size.
struct Block {
  ByteView data;
  int size;
};

void collect_blocks(ByteView bytes, bool stream_level, unsigned depth, std::vector<Block>& blocks,
                    std::vector<Bytes>& keep) {
  if (depth >= korvane::wire::kMaxFlattenDepth) return;
  const auto split = stream_level ? korvane::wire::split_stream_frames(bytes)
                                  : korvane::wire::split_bundle_frames(bytes);
  for (const auto& span : split.spans) {
    if (!span.is_bundle) continue;
    const ByteView content = korvane::wire::bundle_content(bytes, span);
    auto decoded = korvane::wire::decode_bundle(content);
    if (!decoded) continue;
    blocks.push_back(
        {content.subspan(6), static_cast<int>(*korvane::wire::ByteCursor(content, 2).le32())});
    keep.push_back(std::move(*decoded));
    collect_blocks(keep.back(), false, depth + 1, blocks, keep);
  }
}

// Every block of the realistic input decoded by `decode` (block, output, declared size; the
// bytes produced) in a bare loop, with nothing of the flattener around it.
template <typename Decode>
void decode_blocks(benchmark::State& state, Decode decode) {
  const Bytes& bytes = input(0);
  std::vector<Block> blocks;
  std::vector<Bytes> keep;
  keep.reserve(1u << 16);  // collect_blocks views into keep's elements
  collect_blocks(bytes, true, 0, blocks, keep);
  std::vector<std::uint8_t> out(korvane::wire::kMaxBundleSize);
  std::size_t produced = 0;
  for (auto _ : state) {
    produced = 0;
    for (const Block& block : blocks) {
      produced += decode(block, out.data());
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetLabel("realistic");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["bundles"] = static_cast<double>(blocks.size());
  state.counters["decompressed"] = static_cast<double>(produced);
}

void BM_BareLz4Decompress(benchmark::State& state) {
  decode_blocks(state, [](const Block& block, std::uint8_t* out) {
    return static_cast<std::size_t>(LZ4_decompress_safe(
        reinterpret_cast<const char*>(block.data.data()), reinterpret_cast<char*>(out),
        static_cast<int>(block.data.size()), block.size));
  });
}
BENCHMARK(BM_BareLz4Decompress)->ComputeStatistics("min", fastest);

// The flattener's own block decoder (which also refuses zero offsets) in the same loop.
void BM_BlockDecoderAlone(benchmark::State& state) {
  decode_blocks(state, [](const Block& block, std::uint8_t* out) {
    return korvane::wire::decode_lz4_block(block.data, out, static_cast<std::size_t>(block.size))
        .value_or(0);
  });
}
BENCHMARK(BM_BlockDecoderAlone)->ComputeStatistics("min", fastest);

}  // namespace

BENCHMARK_MAIN();
