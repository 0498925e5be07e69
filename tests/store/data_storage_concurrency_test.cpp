// Meant for a ThreadSanitizer build (-fsanitize=thread) as well as the normal ones: one
// writer calling setters while two readers copy the targets and read the revision.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "store/data_storage.h"
#include "support/store_state_access.h"

namespace korvane::store {
namespace {

// The assertions hold for any interleaving of the threads; a reader may even make no pass at all
// if the writer finishes first.
TEST(DataStorageConcurrency, OneWriterTwoReaders) {
  auto store = new_data_storage();
  constexpr int kWrites = 3000;
  std::atomic<bool> writer_done{false};

  std::thread writer([&] {
    for (int i = 0; i < kWrites; ++i) {
      // Fifty targets, 1000 to 1049, which is the bound the readers check on the size of their
      // copies.
      const std::int32_t target = 1000 + i % 50;
      DamageEvent event;
      event.sequence = static_cast<std::uint64_t>(i + 1);
      event.time_ms = 1'000'000 + i;
      event.actor_id = 100 + i % 10;
      event.target_id = target;
      event.damage = 10;
      event.skill_code = 11010000;
      store->ingest_damage_event(std::move(event));
      // A direct edit under the store's lock, mixed in with the normal calls. Indexing creates the
      // target if it is absent.
      testing::write_state(*store,
                           [&](detail::StoreState& s) { s.targets[target].total_damage += 1; });
      store->set_max_hp(target, 5000);
      store->update_hp(target, 4000 - i % 100);
      store->mark_killed(target);
      store->remember_low_entity_id(1 + i % 99);
      if (i % 500 == 499) store->clear_combat_segment();
    }
    writer_done.store(true);
  });

  auto reader = [&] {
    std::uint64_t last_revision = 0;
    std::size_t copies = 0;
    while (!writer_done.load()) {
      const std::uint64_t revision = store->revision();
      // The revision may stand still between two passes but must not go back, not even across
      // clear_combat_segment.
      EXPECT_GE(revision, last_revision);
      last_revision = revision;
      const TargetMap targets = store->snapshot_targets();
      EXPECT_LE(targets.size(), 50u);
      (void)store->get_current_hp(1000);
      (void)store->is_known_low_entity_id(7);
      ++copies;
    }
    return copies;
  };
  std::thread first(reader);
  std::thread second(reader);
  writer.join();
  first.join();
  second.join();
  // One event is sent per pass, and an event raises the revision by one at most.
  EXPECT_LE(store->revision(), static_cast<std::uint64_t>(kWrites));
}

}  // namespace
}  // namespace korvane::store
