/*
 * Feeds scripted key events to the repeat filter and checks which presses count as new and when a
 * release is still undecided. A press straight after a release of the same key at the same
 * timestamp is an auto-repeat, while a different time, another key or a quiet queue in between
 * makes it a new press. The steps run in order through one filter per case, since the filter
 * remembers earlier events.
 */
#include "platform/key_repeat_filter.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvane::platform {
namespace {

// Key and time default to 0 so that a quiet step can be written as {'i'} alone.
struct Step {
  char what;  // 'p' press, 'r' release, 'i' the queue stayed quiet
  std::uint32_t key = 0;
  std::uint32_t time = 0;
};

// The keys whose presses started a hold.
std::vector<std::uint32_t> feed(KeyRepeatFilter& filter, const std::vector<Step>& steps) {
  std::vector<std::uint32_t> fired;
  for (const Step& step : steps) {
    if (step.what == 'i') {
      filter.idle();
      continue;
    }
    // A result comes back only for a press that starts a hold; repeats and releases give nothing.
    if (auto key = filter.push({step.what == 'p', step.key, step.time})) fired.push_back(*key);
  }
  return fired;
}

// Timestamps decide: released at 130 and pressed at 130 continues the hold, but released at 150
// and pressed at 151 fires again. Keys are tracked separately, so two keys held together can
// repeat in turn without either firing twice.
TEST(KeyRepeatFilter, OnePressPerHold) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::uint32_t> fired;
  };
  const Case cases[] = {
      {"press and release", {{'p', 27, 100}, {'r', 27, 180}, {'i'}}, {27}},
      {"held with auto-repeat as an X server sends it",
       {{'p', 27, 100},
        {'r', 27, 130},
        {'p', 27, 130},
        {'r', 27, 140},
        {'p', 27, 140},
        {'r', 27, 152},
        {'i'}},
       {27}},
      {"a release followed by a quiet queue ends the hold",
       {{'p', 27, 100}, {'r', 27, 130}, {'p', 27, 130}, {'r', 27, 200}, {'i'}, {'p', 27, 900}},
       {27, 27}},
      {"repeats reported as presses alone", {{'p', 27, 100}, {'p', 27, 130}, {'p', 27, 140}}, {27}},
      {"pressed twice", {{'p', 27, 100}, {'r', 27, 150}, {'p', 27, 400}, {'r', 27, 450}}, {27, 27}},
      {"a release then a press at another time is a new press",
       {{'p', 27, 100}, {'r', 27, 150}, {'p', 27, 151}},
       {27, 27}},
      {"another key between release and press ends the hold",
       {{'p', 27, 100}, {'r', 27, 150}, {'p', 40, 150}, {'p', 27, 150}},
       {27, 40, 27}},
      {"two keys held together",
       {{'p', 27, 100},
        {'p', 46, 110},
        {'r', 27, 130},
        {'p', 27, 130},
        {'r', 46, 140},
        {'p', 46, 140}},
       {27, 46}},
      {"a release of a key never pressed is ignored", {{'r', 64, 10}, {'p', 64, 10}}, {64}},
  };
  for (const Case& c : cases) {
    KeyRepeatFilter filter;
    EXPECT_EQ(feed(filter, c.steps), c.fired) << c.name;
  }
}

// What the wait for the next event needs a time limit for: only a release whose meaning the
// quiet period may still have to tell.
TEST(KeyRepeatFilter, AReleaseIsPendingUntilTheNextEventOrAQuietQueue) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool pending;
  };
  const Case cases[] = {
      {"nothing yet", {}, false},
      {"a key held", {{'p', 27, 100}}, false},
      {"a held key released", {{'p', 27, 100}, {'r', 27, 180}}, true},
      {"the release was an auto-repeat", {{'p', 27, 100}, {'r', 27, 130}, {'p', 27, 130}}, false},
      {"a quiet queue after the release", {{'p', 27, 100}, {'r', 27, 180}, {'i'}}, false},
      {"another key after the release", {{'p', 27, 100}, {'r', 27, 180}, {'p', 40, 200}}, false},
      {"a release of a key never pressed", {{'r', 64, 10}}, false},
  };
  for (const Case& c : cases) {
    KeyRepeatFilter filter;
    // Only the state left in the filter matters here, so the list of fired keys is dropped.
    feed(filter, c.steps);
    EXPECT_EQ(filter.release_pending(), c.pending) << c.name;
  }
}

}  // namespace
}  // namespace korvane::platform
