/*
 * Checks the rules that decide when a stored fight is uploaded without being asked. A test puts a
 * slice file, a share state or both under a temporary folder, then calls the schedule functions
 * with the clock value as an argument, so nothing has to wait. State passes between calls through
 * that folder: what a recorded failure writes there, the retry check and the test's own reads pick
 * up again.
 */
#include "account/upload_schedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/temp_dir.h"

namespace korvane::account {
namespace {

using share::SliceMeta;
using testing::TempDir;
using testing::write_file;

constexpr std::int64_t kMinute = 60'000;

class UploadScheduleTest : public ::testing::Test {
 protected:
  UploadScheduleTest() { std::filesystem::create_directories(dir.path() / "slices"); }
  // The content is a placeholder, not real gzip data: the checks here depend on the file being
  // there, not on what it holds.
  void put_slice(const std::string& id) { write_file(dir / ("slices/" + id + ".kvrx.gz"), "gz"); }
  void put_meta(const std::string& id, const SliceMeta& meta) { files.write(dir.path(), id, meta); }
  SliceMeta meta(const std::string& id) const { return files.read(dir.path(), id); }

  TempDir dir;
  ShareStateFiles files = share_state_files_on_disk();
};

// No end time is set: the end follows from start plus duration, 40'000 + 60'000 = 100'000 for the
// table below.
records::FightRecord fight(std::string id, std::int64_t start, std::int64_t duration,
                           bool train = false) {
  records::FightRecord record;
  record.id = std::move(id);
  record.start_time_ms = start;
  record.duration_ms = duration;
  record.is_train = train;
  return record;
}

TEST_F(UploadScheduleTest, FirstUploadIsDueTenSecondsAfterTheEndOfAFreshFightWithASlice) {
  struct Case {
    const char* name;
    bool train;
    std::int64_t now;  // the fight ends at 100 000
    bool slice;
    SliceMeta meta;
    bool due;
  };
  SliceMeta uploaded;
  uploaded.url = "https://x/1";
  SliceMeta tried;
  tried.auto_attempts = 1;
  // From the training fight on, now lies far past the ten seconds, so a false there comes from the
  // one condition the row names.
  const Case cases[] = {
      {"fresh, ended 10 000 ms ago", false, 110'000, true, {}, true},
      {"ended 9 999 ms ago", false, 109'999, true, {}, false},
      {"long ago", false, 900'000'000, true, {}, true},
      {"now before the end", false, 50'000, true, {}, false},
      {"training fight", true, 900'000, true, {}, false},
      {"no stored slice", false, 900'000, false, {}, false},
      {"already uploaded", false, 900'000, true, uploaded, false},
      {"one automatic attempt, no url", false, 900'000, true, tried, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string id = "f" + std::to_string(n++);
    if (c.slice) put_slice(id);
    // A row with a default meta writes no share state, so those rows also cover a fight whose
    // state file is absent.
    if (c.meta != SliceMeta{}) put_meta(id, c.meta);
    EXPECT_EQ(first_auto_upload_due(files, dir.path(), fight(id, 40'000, 60'000, c.train), c.now),
              c.due)
        << c.name;
  }
}

TEST_F(UploadScheduleTest, ARetryIsDueFromItsTimeOnWhileTheSliceExists) {
  struct Case {
    const char* name;
    SliceMeta meta;
    bool slice;
    std::int64_t now;
    bool due;
  };
  auto waiting = [](std::uint32_t attempts, std::int64_t at) {
    SliceMeta meta;
    meta.auto_attempts = attempts;
    meta.retry_at_ms = at;
    return meta;
  };
  // Retry time 1000 is long past at now 5000, so the flag alone must hold this one back; the
  // uploaded row does the same with the url.
  SliceMeta gave_up = waiting(3, 1000);
  gave_up.gave_up = true;
  SliceMeta uploaded = waiting(2, 1000);
  uploaded.url = "https://x/2";
  // Without an attempt there is nothing to retry, even though its retry time of 0 has passed.
  // Times are compared as signed values: -10 is due at -10.
  const Case cases[] = {
      {"retry time equals now", waiting(1, 5000), true, 5000, true},
      {"one ms before the retry time", waiting(1, 5000), true, 4999, false},
      {"no attempt yet", waiting(0, 0), true, 5000, false},
      {"given up", gave_up, true, 5000, false},
      {"uploaded", uploaded, true, 5000, false},
      {"no stored slice", waiting(2, 1000), false, 5000, false},
      {"negative retry time", waiting(1, -10), true, -10, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string id = "r" + std::to_string(n++);
    if (c.slice) put_slice(id);
    put_meta(id, c.meta);
    EXPECT_EQ(upload_retry_due(files, dir.path(), c.now, id), c.due) << c.name;
  }
}

TEST_F(UploadScheduleTest, SuccessiveRetryableFailuresWaitLongerUntilTheSeventhGivesUp) {
  struct Step {
    std::uint32_t attempts;
    std::int64_t retry_at;  // relative to now
    bool gave_up;
  };
  const Step steps[] = {{1, 1 * kMinute, false},  {2, 2 * kMinute, false},
                        {3, 5 * kMinute, false},  {4, 15 * kMinute, false},
                        {5, 30 * kMinute, false}, {6, 60 * kMinute, false},
                        {7, 60 * kMinute, true}};  // the time of the sixth failure stays
  put_slice("a");
  std::int64_t now = 1'000'000;
  std::int64_t last_retry = 0;
  for (const Step& step : steps) {
    record_upload_failure(files, dir.path(), "a", true, now);
    const SliceMeta m = meta("a");
    EXPECT_EQ(m.auto_attempts, step.attempts);
    EXPECT_EQ(m.gave_up, step.gave_up) << step.attempts;
    if (!step.gave_up) {
      EXPECT_EQ(m.retry_at_ms, now + step.retry_at) << step.attempts;
      // Due at exactly the delay, not one ms before.
      EXPECT_FALSE(upload_retry_due(files, dir.path(), m.retry_at_ms - 1, "a"));
      EXPECT_TRUE(upload_retry_due(files, dir.path(), m.retry_at_ms, "a"));
      last_retry = m.retry_at_ms;
      // The next failure happens right at the retry time, so the waits add up: 1'000'000, then
      // 1'060'000, then 1'180'000.
      now = m.retry_at_ms;
    } else {
      EXPECT_EQ(m.retry_at_ms, last_retry);
      // Giving up leaves the old retry time in place, so a late clock would make the upload due
      // again if the flag were not checked.
      EXPECT_FALSE(upload_retry_due(files, dir.path(), INT64_MAX, "a"));
    }
  }
}

TEST_F(UploadScheduleTest, AFailureThatIsNotRetryableGivesUpAtOnceAndKeepsTheRest) {
  SliceMeta start;
  start.uploader_actor_id = 42;
  put_meta("b", start);
  // The 777 must not turn up in the result: with no retry to come, retry_at_ms keeps its 0.
  record_upload_failure(files, dir.path(), "b", false, 777);
  SliceMeta expected = start;
  expected.auto_attempts = 1;
  expected.gave_up = true;
  EXPECT_EQ(meta("b"), expected);
  // No share state at all: the default record gets the attempt.
  record_upload_failure(files, dir.path(), "c", false, 777);
  EXPECT_EQ(meta("c").auto_attempts, 1u);
  EXPECT_EQ(meta("c").retry_at_ms, 0);
}

TEST_F(UploadScheduleTest, TheRetryListTakesOnlyShareStatesWithTheirSlice) {
  SliceMeta waiting;
  waiting.auto_attempts = 1;
  waiting.retry_at_ms = 100;
  put_slice("a");
  put_meta("a", waiting);
  put_slice("b");  // no share state
  put_slice("c");
  // The slice and the contents would qualify c at 100; the upper-case extension of its state file
  // keeps it off the list.
  write_file(dir / "slices/c.JSON", R"({"autoAttempts":1,"retryAtMs":100})");
  put_meta("d", waiting);  // no slice
  put_slice("e");
  put_meta("e", waiting);
  std::vector<std::string> due = list_due_upload_retries(files, dir.path(), 100);
  // The test does not rely on the order of the list, so it sorts before comparing.
  std::sort(due.begin(), due.end());
  EXPECT_EQ(due, (std::vector<std::string>{"a", "e"}));
  EXPECT_TRUE(list_due_upload_retries(files, dir.path(), 99).empty());

  // No slices folder is made here; the list is then empty rather than an error.
  TempDir empty;
  EXPECT_TRUE(list_due_upload_retries(files, empty.path(), 100).empty());
}

}  // namespace
}  // namespace korvane::account
