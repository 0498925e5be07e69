// The supporter test runs for every meter row every 500 ms: its cost per call (one SHA-256 and
// one set look-up), and the parse time and heap use of a roster of 1 000 000 entries.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "supporters/supporter_roster.h"

namespace {

using korvane::supporters::SupporterRoster;

// Writes a roster in the layout the parser reads: a header with key mode and salt, a four-byte
// count, then eight bytes per entry. With the 16-byte salt the header takes 28 bytes, so a million
// entries make 8'000'028 bytes.
std::string roster_file(std::uint8_t key_mode, std::size_t entries) {
  std::string out = "KVPR";
  // The length is given because the second byte is zero; without it the string would end after the
  // first.
  out += std::string("\x01\x00", 2);
  out.push_back(static_cast<char>(key_mode));
  const std::string salt = "0123456789abcdef";
  out.push_back(static_cast<char>(salt.size()));
  out += salt;
  auto le = [&out](std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
  };
  le(entries, 4);
  // A fixed seed gives the same entries on each run. They are written in the order drawn, not
  // sorted.
  std::mt19937_64 random(3);
  for (std::size_t i = 0; i < entries; ++i) le(random(), 8);
  return out;
}

// The result is dereferenced without a test, so the file must be one the parser accepts.
SupporterRoster parse(const std::string& file) {
  return *korvane::supporters::parse_supporter_roster(
      {reinterpret_cast<const std::uint8_t*>(file.data()), file.size()});
}

// Rotates through names of different lengths and scripts, one of them padded with spaces, so the
// time is an average over them.
void bench_is_supporter_name(benchmark::State& state) {
  const SupporterRoster roster = parse(roster_file(0, 1'000'000));
  const std::vector<std::string> names = {"Alice", "  Bob ", "Élodie", "가나다라", "Kim Seo-yeon"};
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        korvane::supporters::is_supporter(roster, names[i++ % names.size()], 0));
  }
}

// Key mode 1 with an empty name; the id grows with each call, so no look-up repeats an earlier
// one.
void bench_is_supporter_id(benchmark::State& state) {
  const SupporterRoster roster = parse(roster_file(1, 1'000'000));
  std::uint64_t id = 1'000'000'007;
  for (auto _ : state) {
    benchmark::DoNotOptimize(korvane::supporters::is_supporter(roster, {}, id++));
  }
}

void bench_parse_million(benchmark::State& state) {
  const std::string file = roster_file(0, 1'000'000);
  double heap = 0;
  for (auto _ : state) {
    // The difference is taken while the roster is alive, so it shows what the roster keeps, not
    // what parsing used for a while. The file text was allocated earlier and is not in it.
    const std::size_t before = mallinfo2().uordblks;
    SupporterRoster roster = parse(file);
    heap = static_cast<double>(mallinfo2().uordblks - before);
    benchmark::DoNotOptimize(roster);
  }
  state.counters["heap_bytes"] = heap;
  state.counters["file_bytes"] = static_cast<double>(file.size());
}

BENCHMARK(bench_is_supporter_name);
BENCHMARK(bench_is_supporter_id);
BENCHMARK(bench_parse_million)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
