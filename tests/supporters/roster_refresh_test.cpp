/*
 * Drives the roster refresh turn by turn with a scripted fetch in place of the network, and checks
 * the pause it asks for, the rosters it installs and the lines it logs. A Turn describes one step
 * and its expected outcome; run_turns() plays a list of them against a single RosterRefresh, so
 * what one turn leaves behind, such as an override in use, affects the next. The last two tests go
 * through run_roster_refresh() instead, whose pause callback records the seconds and returns at
 * once, so the tests do not wait them out.
 */
#include "supporters/roster_refresh.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "supporters/roster_override.h"
#include "supporters/roster_files.h"

namespace korvane::supporters {
namespace {

using logging::Level;
using testing::LogCapture;
using testing::RosterFile;
using testing::TempDir;

// Two entries here against three in local_body(), so the size of an installed roster tells which
// source it came from.
std::string published_body() {
  return testing::roster_file({0xA1, 0xA2}).bytes();
}
std::string local_body() {
  return testing::roster_file({0xB1, 0xB2, 0xB3}).bytes();
}

// One turn: what the override file holds and the service answers before it, and what the turn
// did. The fetch is only made when the test gives an answer for it.
struct Turn {
  // Keep leaves the file as the turn before left it, so a valid override stays in force until
  // Invalid or Remove.
  enum class Local { Keep, Valid, Invalid, Remove };
  explicit Turn(long seconds) : pause(seconds) {}
  Turn& with_local(Local change) {
    local = change;
    return *this;
  }
  // Also makes the turn expect exactly one fetch; a turn without an answer expects none.
  Turn& fetching(RosterFetchResult answer) {
    fetch = std::move(answer);
    return *this;
  }
  Turn& installing(std::size_t entries) {
    installed = entries;
    return *this;
  }
  Turn& logging(std::vector<std::string> texts) {
    lines = std::move(texts);
    return *this;
  }

  long pause;  // seconds
  Local local = Local::Keep;
  std::optional<RosterFetchResult> fetch;  // none: the turn must not fetch
  std::optional<std::size_t> installed;    // entries of the roster installed, none: none
  std::vector<std::string> lines;          // "I text", "D text"; WARN and OVERRIDE lines skipped
};

RosterFetchResult ok(std::string body, std::uint16_t status = 200) {
  return RosterResponse{status, std::move(body)};
}
RosterFetchResult failed() {
  return RosterFetchFailure{"Failed to connect to 127.0.0.1 port 9"};
}

std::string line_text(const testing::CapturedLine& line) {
  const char* level = line.level == Level::Info ? "I " : line.level == Level::Debug ? "D " : "W ";
  return level + line.text;
}

void run_turns(const char* name, const std::vector<Turn>& turns) {
  TempDir data;
  const std::filesystem::path path = data / "patrons-local.bin";
  // The fetch callback reads this by reference, so it must be set before each run_turn().
  std::optional<RosterFetchResult> answer;
  int fetches = 0;
  std::vector<std::size_t> limits;
  std::vector<std::size_t> installed;
  RosterRefresh refresh(
      {data.path(),
       [&](std::size_t limit) {
         ++fetches;
         limits.push_back(limit);
         // An unexpected fetch gets a failure as its answer and is reported by the fetch count.
         return answer.value_or(failed());
       },
       [&](SupporterRoster roster) { installed.push_back(roster.key_hashes.size()); }});
  for (std::size_t i = 0; i < turns.size(); ++i) {
    const Turn& turn = turns[i];
    SCOPED_TRACE(fmt::format("{}, turn {}", name, i + 1));
    switch (turn.local) {
      case Turn::Local::Keep:
        break;
      case Turn::Local::Valid:
        testing::write_file(path, local_body());
        break;
      case Turn::Local::Invalid:
        testing::write_file(path, "KVPR");
        break;
      case Turn::Local::Remove:
        std::filesystem::remove(path);
        break;
    }
    answer = turn.fetch;
    // Fetches and installs start anew with each turn, while limits keeps growing and is checked
    // once at the end.
    fetches = 0;
    installed.clear();
    LogCapture logs;
    EXPECT_EQ(refresh.run_turn().count(), turn.pause);
    EXPECT_EQ(fetches, turn.fetch ? 1 : 0);
    EXPECT_EQ(installed, turn.installed ? std::vector<std::size_t>{*turn.installed}
                                        : std::vector<std::size_t>{});
    std::vector<std::string> lines;
    for (const auto& line : logs.lines_of(kAppLogTarget)) {
      // Override lines contain the temporary path and are checked in the override tests. The
      // comparison is case-sensitive, so "Supporter roster override removed" stays in.
      if (line.level != Level::Warn && !line.text.starts_with("Supporter roster OVERRIDE")) {
        lines.push_back(line_text(line));
      }
    }
    EXPECT_EQ(lines, turn.lines);
  }
  for (std::size_t limit : limits) EXPECT_EQ(limit, 8'388'608u) << name;
}

const std::string kUnavailable = "D Supporter roster unavailable";

TEST(RosterRefresh, FollowsTheRhythmOfOverrideFetchAndRetry) {
  using Local = Turn::Local;
  // A failed turn asks for 15 seconds and a successful one for 21600, and a success is installed
  // again even when the roster is unchanged.
  run_turns("failure then success", {Turn(15).fetching(failed()).logging({kUnavailable}),
                                     Turn(15).fetching(failed()).logging({kUnavailable}),
                                     Turn(21600)
                                         .fetching(ok(published_body()))
                                         .installing(2)
                                         .logging({"I Supporter roster: 2 entries"}),
                                     Turn(21600)
                                         .fetching(ok(published_body()))
                                         .installing(2)
                                         .logging({"I Supporter roster: 2 entries"})});
  run_turns("the override wins and the service is not asked",
            {Turn(15).with_local(Local::Valid).installing(3), Turn(15).installing(3)});
  // Turn 3 loses the override and has no published roster to replace it, so an empty roster is
  // installed to clear the marks; the two entries from turn 1 do not come back. Turn 4 fails too
  // but installs nothing, as there is no override left to clear.
  run_turns("override gone, fetch fails: nobody stays marked",
            {Turn(21600)
                 .fetching(ok(published_body()))
                 .installing(2)
                 .logging({"I Supporter roster: 2 entries"}),
             Turn(15).with_local(Local::Valid).installing(3),
             Turn(15)
                 .with_local(Local::Remove)
                 .fetching(failed())
                 .installing(0)
                 .logging({"I Supporter roster override removed", kUnavailable}),
             Turn(15).fetching(failed()).logging({kUnavailable})});
  run_turns(
      "override gone, fetch succeeds",
      {Turn(15).with_local(Local::Valid).installing(3),
       Turn(21600)
           .with_local(Local::Remove)
           .fetching(ok(published_body()))
           .installing(2)
           .logging({"I Supporter roster override removed", "I Supporter roster: 2 entries"})});
  // In turn 1 the broken file leads to a fetch and no removal line, since no override was in
  // force; in turn 3 the same file follows a valid one and counts as its removal.
  run_turns("an invalid override counts as none, and as gone after a valid one",
            {Turn(15).with_local(Local::Invalid).fetching(failed()).logging({kUnavailable}),
             Turn(15).with_local(Local::Valid).installing(3),
             Turn(15)
                 .with_local(Local::Invalid)
                 .fetching(failed())
                 .installing(0)
                 .logging({"I Supporter roster override removed", kUnavailable})});
  run_turns("a valid roster with no entries", {Turn(21600)
                                                   .fetching(ok(RosterFile().bytes()))
                                                   .installing(0)
                                                   .logging({"I Supporter roster: 0 entries"})});
}

TEST(RosterRefresh, EveryBadAnswerIsUnavailableAndKeepsTheRoster) {
  // published_body() is 34 bytes, so 8'388'575 zero bytes bring it to one past the limit. Bytes
  // after the hashes are allowed, which leaves the size as the only reason to refuse it.
  const std::string oversize =
      published_body() + std::string(8'388'609 - published_body().size(), '\0');
  const std::string at_limit =
      published_body() + std::string(8'388'608 - published_body().size(), '\0');
  struct Case {
    const char* name;
    RosterFetchResult answer;
    bool accepted;
  };
  // 199 and 300 sit just outside the accepted statuses and 299 is the last one inside, all with
  // the same good body.
  const Case cases[] = {
      {"404", ok(published_body(), 404), false},
      {"199", ok(published_body(), 199), false},
      {"300", ok(published_body(), 300), false},
      {"299", ok(published_body(), 299), true},
      {"no connection", failed(), false},
      {"not a roster", ok("<html>maintenance</html>"), false},
      {"one byte over 8 MiB", ok(oversize), false},
      {"exactly 8 MiB", ok(at_limit), true},
  };
  for (const Case& c : cases) {
    // The first turn installs a roster, so the second shows that a bad answer neither replaces nor
    // clears it.
    run_turns(c.name, {Turn(21600)
                           .fetching(ok(published_body()))
                           .installing(2)
                           .logging({"I Supporter roster: 2 entries"}),
                       c.accepted ? Turn(21600).fetching(c.answer).installing(2).logging(
                                        {"I Supporter roster: 2 entries"})
                                  : Turn(15).fetching(c.answer).logging({kUnavailable})});
  }
}

TEST(RosterRefresh, WithoutAnAddressOnlyTheOverrideCounts) {
  TempDir data;
  std::vector<std::size_t> installed;
  RosterRefresh refresh({data.path(), {}, [&](SupporterRoster roster) {
                           installed.push_back(roster.key_hashes.size());
                         }});
  LogCapture logs;
  std::vector<long> pauses;
  // Turns 1 and 2 find no file; the second pause writes one, so turns 3 and 4 install it, and the
  // fourth pause returns false and ends the run.
  run_roster_refresh(refresh, [&](std::chrono::seconds pause) {
    pauses.push_back(pause.count());
    if (pauses.size() == 2) {
      testing::write_file(data / "patrons-local.bin", local_body());
    }
    return pauses.size() < 4;
  });
  EXPECT_EQ(pauses, (std::vector<long>{15, 15, 15, 15}));
  EXPECT_EQ(installed, (std::vector<std::size_t>{3, 3}));
  EXPECT_EQ(logs.count(Level::Info,
                       "Supporter roster: this build has no published roster "
                       "address; only patrons-local.bin counts"),
            1u);
  EXPECT_EQ(logs.count(Level::Debug, "Supporter roster unavailable"), 2u);
}

TEST(RosterRefresh, RunsTurnsUntilThePauseSaysStop) {
  TempDir data;
  int fetches = 0;
  RosterRefresh refresh({data.path(),
                         [&](std::size_t) -> RosterFetchResult {
                           // Calls 1 and 2 fail and calls 3 to 5 succeed, which gives two short
                           // pauses and then three long ones.
                           return ++fetches < 3 ? failed() : ok(published_body());
                         },
                         [](SupporterRoster) {}});
  std::vector<long> pauses;
  run_roster_refresh(refresh, [&](std::chrono::seconds pause) {
    pauses.push_back(pause.count());
    return pauses.size() < 5;
  });
  EXPECT_EQ(pauses, (std::vector<long>{15, 15, 21600, 21600, 21600}));
}

}  // namespace
}  // namespace korvane::supporters
