// Damage ingestion throughput of the combat store: 10 actors spread over 10, 100 or 1 000
// targets, alone and with a reader copying the targets every 500 ms as the UI tick does.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "store/data_storage.h"

namespace {

using korvane::store::DamageEvent;
using korvane::store::DataStorage;

// Both id and damage formulas below depend on this count: with 10 actors, ten consecutive sequence
// numbers name ten different actors.
constexpr std::int32_t kActors = 10;

// Snapshots the targets every 500 ms until stopped.
class SnapshotReader {
 public:
  // The thread starts while the object is still being constructed, so everything its lambda
  // touches must already exist by then. The first snapshot is taken at once, not after the first
  // 500 ms.
  explicit SnapshotReader(DataStorage& store)
      : thread_([this, &store] {
          std::unique_lock lock(mutex_);
          while (!stop_) {
            // The mutex is released during the copy so that the destructor can set stop_ without
            // waiting for a long snapshot.
            lock.unlock();
            benchmark::DoNotOptimize(store.snapshot_targets());
            snapshots_.fetch_add(1);
            lock.lock();
            // The predicate is checked under the mutex before sleeping, so a stop set during the
            // copy is seen at once instead of after 500 ms.
            wake_.wait_for(lock, std::chrono::milliseconds(500), [this] { return stop_; });
          }
        }) {}
  ~SnapshotReader() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  std::uint64_t snapshots() const { return snapshots_.load(); }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  // Atomic because snapshots() reads it without taking the mutex.
  std::atomic<std::uint64_t> snapshots_{0};
  // Must stay the last member: members are initialized in declaration order, and the thread uses
  // all those above.
  std::thread thread_;
};

void ingest(benchmark::State& state, bool with_reader) {
  const auto targets = static_cast<std::int32_t>(state.range(0));
  auto store = korvane::store::new_data_storage();
  // Declared after the store, so it is destroyed first and its thread is joined while the store
  // still exists.
  std::optional<SnapshotReader> reader;
  if (with_reader) reader.emplace(*store);
  std::uint64_t sequence = 0;
  const std::int64_t start_ms = 1'700'000'000'000;
  for (auto _ : state) {
    DamageEvent event;
    event.sequence = ++sequence;
    // Ten events per millisecond keep every target inside one segment.
    event.time_ms = start_ms + static_cast<std::int64_t>(sequence / 10);
    event.actor_id = 1000 + static_cast<std::int32_t>(sequence % kActors);
    // The target moves on every ten events, after each actor has hit it once. Sequences 10 to 19
    // hit 50001, and with 10 targets sequence 100 is back at 50000.
    event.target_id = 50000 + static_cast<std::int32_t>((sequence / kActors) % targets);
    event.damage = 1234;
    event.skill_code = 11010000 + static_cast<std::uint32_t>(sequence % 4) * 10000;
    event.hit_flags = {1};
    store->ingest_damage_event(std::move(event));
  }
  state.SetItemsProcessed(state.iterations());
  // Read while the reader is still running, so a snapshot finished after this point is not
  // counted.
  if (reader) state.counters["snapshots"] = static_cast<double>(reader->snapshots());
}

void BM_Ingest(benchmark::State& state) {
  ingest(state, false);
}
void BM_IngestWithSnapshots(benchmark::State& state) {
  ingest(state, true);
}

BENCHMARK(BM_Ingest)->Arg(10)->Arg(100)->Arg(1000)->MinTime(2.0);
BENCHMARK(BM_IngestWithSnapshots)->Arg(10)->Arg(100)->Arg(1000)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
