// The screenshot encoder beside Debian's libpng on screen-sized images, both at zlib level 6.
// libpng runs twice: with filter None (the same raw data the encoder compresses, so the
// difference is the encoder's own overhead) and with its default adaptive filters (what a
// general PNG writer would produce). The "png_bytes" counter is the file size.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

#include "platform/png_encoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Something like a screenshot of the meter over a game: a smooth background with mild noise,
// flat panels with bars, and small high-contrast marks standing in for text.
Bytes screen_like(std::uint32_t width, std::uint32_t height) {
  Bytes rgba(std::size_t{width} * height * 4);
  std::mt19937 random(7);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = &rgba[(std::size_t{y} * width + x) * 4];
      const bool panel = (x / 320) % 2 == 0 && (y / 240) % 2 == 1;
      if (panel) {
        const bool bar = (y % 24) < 16 && x % 320 < (y * 37) % 300;
        const bool mark = (y % 24) >= 4 && (y % 24) < 12 && (random() & 7) == 0;
        p[0] = mark ? 255 : bar ? 200 : 30;
        p[1] = mark ? 255 : bar ? 120 : 30;
        p[2] = mark ? 255 : bar ? 40 : 36;
      } else {
        const std::uint8_t noise = random() & 3;
        p[0] = static_cast<std::uint8_t>(x * 255 / width + noise);
        p[1] = static_cast<std::uint8_t>(y * 255 / height + noise);
        p[2] = static_cast<std::uint8_t>(96 + noise);
      }
      p[3] = 255;
    }
  }
  return rgba;
}

void bench_encoder(benchmark::State& state) {
  const auto width = static_cast<std::uint32_t>(state.range(0));
  const auto height = static_cast<std::uint32_t>(state.range(1));
  const Bytes rgba = screen_like(width, height);
  std::size_t size = 0;
  for (auto _ : state) {
    auto png = korvane::platform::encode_png(width, height, rgba);
    size = std::get<korvane::platform::PngBytes>(png).size();
    benchmark::DoNotOptimize(size);
  }
  state.counters["png_bytes"] = static_cast<double>(size);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * rgba.size()));
}

void append_to(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

Bytes libpng_encode(std::uint32_t width, std::uint32_t height, const Bytes& rgba,
                    bool filter_none) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("libpng failed");
  }
  png_set_write_fn(png, &out, append_to, nullptr);
  png_set_compression_level(png, 6);
  if (filter_none) png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  std::vector<png_bytep> rows(height);
  for (std::uint32_t y = 0; y < height; ++y) {
    rows[y] = const_cast<png_bytep>(rgba.data() + std::size_t{y} * width * 4);
  }
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

void bench_libpng(benchmark::State& state, bool filter_none) {
  const auto width = static_cast<std::uint32_t>(state.range(0));
  const auto height = static_cast<std::uint32_t>(state.range(1));
  const Bytes rgba = screen_like(width, height);
  std::size_t size = 0;
  for (auto _ : state) {
    size = libpng_encode(width, height, rgba, filter_none).size();
    benchmark::DoNotOptimize(size);
  }
  state.counters["png_bytes"] = static_cast<double>(size);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * rgba.size()));
}

void bench_libpng_filter_none(benchmark::State& state) {
  bench_libpng(state, true);
}
void bench_libpng_default_filters(benchmark::State& state) {
  bench_libpng(state, false);
}

void screen_sizes(benchmark::internal::Benchmark* b) {
  b->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(bench_encoder)->Apply(screen_sizes);
BENCHMARK(bench_libpng_filter_none)->Apply(screen_sizes);
BENCHMARK(bench_libpng_default_filters)->Apply(screen_sizes);

}  // namespace

BENCHMARK_MAIN();
