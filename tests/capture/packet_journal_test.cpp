/*
 * Drives the packet journal through appends at chosen times and sizes, then compares the copied
 * entries and the byte total. An append labels the payload with its port, stamps it from the
 * injected clock and evicts from the front by age and by total size. Reading a copy evicts
 * nothing. The last test uses the process-wide journal instead, with its time fixed by a replay
 * clock.
 */
#include "capture/packet_journal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/replay_clock.h"

namespace korvane::capture {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Journal {
  std::int64_t now = 1'700'000'000'000;
  PacketJournal journal;
  // The clock callback reads the member through this, so changing now moves the journal's time.
  // The object has to stay where it was built, because a copy's callback would still read the
  // original.
  explicit Journal(JournalLimits limits = {}) : journal([this] { return now; }, limits) {}

  // The clock is set before the append, so both the stamp and the age check see the given time.
  void add(std::uint16_t port, std::size_t size, std::int64_t at) {
    now = at;
    journal.append(port, Bytes(size, 0xAB));
  }
  std::vector<std::string> labels() const {
    std::vector<std::string> out;
    for (const JournalEntry& e : journal.copy_entries()) out.push_back(e.label);
    return out;
  }
};

TEST(PacketJournal, RecordsLabelPayloadAndTime) {
  Journal j;
  const Bytes payload = {0x0E, 0x00, 0x36, 0x01};
  j.journal.append(5555, payload);
  EXPECT_EQ(j.journal.copy_entries(), (std::vector<JournalEntry>{{"Client:5555", payload, j.now}}));
  EXPECT_EQ(j.journal.total_bytes(), 4u);
}

TEST(PacketJournal, EvictsEntriesOlderThanTheRetentionAtTheNextAppend) {
  struct Case {
    std::int64_t gap_ms;
    bool first_kept;
  };
  // An entry aged exactly 3,975,000 ms stays; one millisecond more and it goes.
  const Case cases[] = {{3'974'999, true}, {3'975'000, true}, {3'975'001, false}};
  for (const Case& c : cases) {
    Journal j;
    const std::int64_t start = j.now;
    j.add(1, 1, start);
    j.add(2, 1, start + c.gap_ms);
    EXPECT_EQ(j.labels(), c.first_kept ? (std::vector<std::string>{"Client:1", "Client:2"})
                                       : (std::vector<std::string>{"Client:2"}))
        << c.gap_ms;
  }
}

TEST(PacketJournal, AnIdleJournalKeepsItsOldEntries) {
  Journal j;
  j.add(1, 1, j.now);
  j.now += 10'000'000;
  EXPECT_EQ(j.labels(), std::vector<std::string>{"Client:1"});
}

TEST(PacketJournal, EvictsFromTheFrontUntilTheBytesFit) {
  struct Case {
    std::string name;
    std::vector<std::size_t> sizes;
    std::vector<std::string> kept;
    std::uint64_t total;
  };
  // The limit is 10 bytes. Sizes 4, 6, 1 make 11, so the 4 leaves and 7 remain. With 3, 3, 3, 9
  // the total of 18 only fits after all three small entries have gone. An 11-byte entry first
  // pushes out the 2 and then itself, which leaves the journal empty.
  const std::vector<Case> cases = {
      {"exactly the limit", {4, 6}, {"Client:0", "Client:1"}, 10},
      {"one byte more", {4, 6, 1}, {"Client:1", "Client:2"}, 7},
      {"several leave at once", {3, 3, 3, 9}, {"Client:3"}, 9},
      {"too big for the journal", {2, 11}, {}, 0},
      {"empty payloads cost nothing", {10, 0}, {"Client:0", "Client:1"}, 10},
  };
  for (const Case& c : cases) {
    Journal j(JournalLimits{3'975'000, 10});
    for (std::size_t i = 0; i < c.sizes.size(); ++i) {
      j.add(static_cast<std::uint16_t>(i), c.sizes[i], j.now);
    }
    EXPECT_EQ(j.labels(), c.kept) << c.name;
    EXPECT_EQ(j.journal.total_bytes(), c.total) << c.name;
  }
}

TEST(PacketJournal, HoldsNinetySixMebibytesOfPayload) {
  Journal j;
  // Two halves of 50,331,648 bytes fill the default limit exactly, so a single further byte costs
  // the whole first half.
  const Bytes half(48u << 20);
  j.journal.append(1, half);
  j.journal.append(2, half);
  EXPECT_EQ(j.journal.total_bytes(), 100'663'296u);  // nothing evicted
  j.journal.append(3, Bytes{7});
  EXPECT_EQ(j.journal.total_bytes(), (48u << 20) + 1);  // the first one went
}

TEST(PacketJournal, EmptyJournalCopiesToAnEmptyList) {
  Journal j;
  EXPECT_TRUE(j.journal.copy_entries().empty());
}

TEST(PacketJournal, TheProcessJournalStampsWithTheReplayClock) {
  base::ReplayClockScope replay(1'234'567);
  journal_packet(4242, Bytes{1, 2, 3});
  const std::vector<JournalEntry> entries = with_packet_journal();
  // The process journal may hold entries from other tests, so only the last one is compared, and
  // back() needs a non-empty list.
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.back(), (JournalEntry{"Client:4242", {1, 2, 3}, 1'234'567}));
}

}  // namespace
}  // namespace korvane::capture
