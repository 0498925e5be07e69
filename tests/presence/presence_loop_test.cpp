// The presence loop on a test clock, talking to a stand-in Discord over a real socket in a
// temporary runtime folder: turn by turn what it logs and what Discord receives.
#include "presence/presence_loop.h"

#include <gtest/gtest.h>

#include "support/fake_discord_ipc.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace korvane::presence {
namespace {

using logging::Level;
using testing::FakeDiscordIpc;
using testing::LogCapture;
using testing::TempDir;

// Wall time in milliseconds of the first turn. Turns add 10 000, so an activity whose game starts
// on the third turn carries 1700000020000.
constexpr std::int64_t kWallStart = 1'700'000'000'000;

// One turn, 10 s after the one before. The Discord side changes before the turn runs.
struct Step {
  enum class Discord { Keep, Start, HangUp };
  // Takes the expected log lines; the setters below return the step so that a turn reads as one
  // chain. The defaults describe an enabled, ready application with the game running.
  explicit Step(std::vector<std::string> expected) : lines(std::move(expected)) {}
  // The value is the raw setting text, so a case can also pass nullopt for an absent setting or a
  // spelling such as "True" that does not count as on.
  Step& off(std::optional<std::string> value = "false") {
    enabled = std::move(value);
    return *this;
  }
  Step& without_game() {
    game = false;
    return *this;
  }
  Step& showing(std::string text) {
    details = std::move(text);
    return *this;
  }
  Step& discord(Discord change) {
    action = change;
    return *this;
  }
  Step& not_ready() {
    ready = false;
    return *this;
  }
  // Frames Discord receives in this turn: "set <details> <start>", "clear", "close".
  Step& frames(std::vector<std::string> expected) {
    received = std::move(expected);
    return *this;
  }

  std::vector<std::string> lines;  // "I text" / "D text" of the presence target
  std::optional<std::string> enabled = "true";
  bool game = true;
  bool ready = true;
  std::string details = "Alice";
  Discord action = Discord::Keep;
  std::vector<std::string> received;
};

using D = Step::Discord;

// "set Alice 1700000000000" for an activity, "clear" and "close" for the others.
std::string describe(const FakeDiscordIpc::Frame& frame) {
  if (frame.opcode == 2) return "close";
  if (frame.opcode != 1) return "op " + std::to_string(frame.opcode);
  const std::size_t details = frame.payload.find(R"("details":")");
  // A command without a details text is taken to be a clear, since the activities sent here have
  // one.
  if (details == std::string::npos) return "clear";
  const std::size_t start = frame.payload.find(R"("start":)");
  // The searched text "details":" is 11 characters long and "start": is 8, so the offsets land on
  // the first character of each value. The details end at the next quote, so the test texts must
  // not contain one. The start is read as 13 digits, the length of a millisecond timestamp of this
  // period.
  const std::size_t from = details + 11;
  return "set " + frame.payload.substr(from, frame.payload.find('"', from) - from) + " " +
         frame.payload.substr(start + 8, 13);
}

// Runs one loop through the given turns and checks log lines and received frames after each. The
// loop sees the outside world through callbacks that read the current step and the two clocks by
// reference, so changing those variables between turns is what moves the scenario on.
void run_steps(const char* name, bool discord_running, const std::vector<Step>& steps,
               std::string application_id = "1234567890") {
  TempDir runtime;
  std::unique_ptr<FakeDiscordIpc> discord;
  if (discord_running) discord = std::make_unique<FakeDiscordIpc>(runtime / "discord-ipc-0");
  // Null until the first turn; the callbacks dereference it, so it has to be set before run_turn.
  const Step* current = nullptr;
  std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
  std::int64_t wall = kWallStart;
  PresenceLoop loop({
      [&] { return current->ready; },
      [&](std::string_view key) -> std::optional<std::string> {
        if (key == "dpsMeter.discordActivity") return current->enabled;
        return std::nullopt;
      },
      [&] { return current->game; },
      [&](const std::string& language) {
        // The settings callback knows a single key and returns nullopt for the rest, so the loop
        // has to settle on English by itself.
        EXPECT_EQ(language, "en");
        return ActivityContent{current->details, "Cleric", "", "cleric", "Cleric"};
      },
      [&](const std::string& id) {
        return connect_discord(id, [&] {
          return platform::open_discord_ipc(
              [&](const char* variable) -> std::optional<std::string> {
                if (std::string_view(variable) == "XDG_RUNTIME_DIR") return runtime.path();
                if (std::string_view(variable) == "TMPDIR") return runtime / "none";
                return std::nullopt;
              },
              std::chrono::seconds(5));
        });
      },
      application_id,
      [&] { return now; },
      [&] { return wall; },
  });
  // Number of frames of the current fake already checked. A newly started fake begins with an
  // empty list, so the count goes back to 0 with it.
  std::size_t seen = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(fmt::format("{}: turn {} at {} s", name, i + 1, i * 10));
    current = &steps[i];
    if (current->action == D::Start) {
      discord = std::make_unique<FakeDiscordIpc>(runtime / "discord-ipc-0");
      seen = 0;
    }
    if (current->action == D::HangUp) discord->hang_up();
    // Created anew for each turn, so lines from earlier turns do not show up again.
    LogCapture logs;
    loop.run_turn();
    std::vector<std::string> lines;
    for (const auto& line : logs.lines_of(kPresenceLogTarget)) {
      lines.push_back((line.level == Level::Info ? "I " : "D ") + line.text);
    }
    EXPECT_EQ(lines, current->lines);
    std::vector<std::string> received;
    if (discord) {
      // Commands are answered before the turn ends; only a close is not, so wait for it.
      if (!current->received.empty() && current->received.back() == "close") {
        // The wait needs a total, not a number of new frames. When switching off in the second
        // turn, handshake and first activity make seen 2, and "clear" and "close" raise the target
        // to 4.
        EXPECT_TRUE(discord->wait_for_frames(seen + current->received.size()));
      }
      const auto frames = discord->frames();
      for (; seen < frames.size(); ++seen) {
        // Handshakes advance the count but are not reported, so the steps need not list them.
        if (frames[seen].opcode != 0) received.push_back(describe(frames[seen]));
      }
    }
    EXPECT_EQ(received, current->received);
    now += std::chrono::seconds(10);
    wall += 10'000;
  }
}

const std::string kConnected = "I Discord activity: connected to Discord";
const std::string kCleared = "I Discord activity cleared";
const std::string kNoDiscord =
    "D Discord activity: Discord not reachable (no Discord IPC socket found)";

TEST(PresenceLoop, SendsOnlyChangesAndClearsWhenOffOrGone) {
  // The third turn sends the new text with the old start time; the repeats after it send nothing.
  run_steps("connects once and sends only changes", true,
            {Step({kConnected}).frames({"set Alice 1700000000000"}), Step({}),
             Step({}).showing("Alice · Lv 2").frames({"set Alice · Lv 2 1700000000000"}),
             Step({}).showing("Alice · Lv 2"), Step({}).showing("Alice · Lv 2")});
  // Neither "false" nor "True" keeps the connection. By the fifth turn 40 s have passed since the
  // first attempt, so it reconnects at once, and the start is unchanged because the game kept
  // running.
  run_steps("switched off while connected clears; while disconnected says nothing", true,
            {Step({kConnected}).frames({"set Alice 1700000000000"}),
             Step({kCleared}).off().frames({"clear", "close"}), Step({}).off(),
             Step({}).off("True"), Step({kConnected}).frames({"set Alice 1700000000000"})});
  // The game is back at 20 s and that becomes the new start, but the first attempt was at 0 s, so
  // the connection waits until 30 s. The activity sent then still says 1700000020000.
  run_steps("the game gone for a turn: cleared, a new start, reconnecting after 30 s", true,
            {Step({kConnected}).frames({"set Alice 1700000000000"}),
             Step({kCleared}).without_game().frames({"clear", "close"}), Step({}),
             Step({kConnected}).frames({"set Alice 1700000020000"}), Step({})});
  run_steps("switching off and on while the game runs keeps the start", true,
            {Step({kConnected}).frames({"set Alice 1700000000000"}),
             Step({kCleared}).off().frames({"clear", "close"}), Step({}).off(),
             Step({kConnected}).frames({"set Alice 1700000000000"})});
}

TEST(PresenceLoop, TriesDiscordAtMostEveryThirtySeconds) {
  // Attempts fall at 0, 30 and 60 s. Discord starts at 40 s and goes unnoticed until the third
  // attempt; the turns between log nothing.
  run_steps("Discord closed, then started", false,
            {Step({kNoDiscord}), Step({}), Step({}), Step({kNoDiscord}), Step({}).discord(D::Start),
             Step({}), Step({kConnected}).frames({"set Alice 1700000000000"})});
  // The text changes in the turn of the hang-up because the loss is found by a failing write. It
  // happens at 10 s, and the retry comes at 30 s, counted from the attempt at 0 s. The new
  // connection gets the activity again although its text has not changed since the failure.
  run_steps(
      "lost Discord: the next attempt counts from the last one", true,
      {Step({kConnected}).frames({"set Alice 1700000000000"}),
       Step({"I Discord activity: lost Discord (write failed: Broken pipe); will reconnect"})
           .showing("Alice · Lv 2")
           .discord(D::HangUp),
       Step({}).showing("Alice · Lv 2"),
       Step({kConnected}).showing("Alice · Lv 2").frames({"set Alice · Lv 2 1700000000000"})});
}

TEST(PresenceLoop, DoesNothingUntilEnabledReadyAndBuiltWithAnId) {
  struct Case {
    const char* name;
    std::optional<std::string> enabled;
  };
  // Only the exact text "true" switches the feature on: no other case, number, word or trailing
  // blank. Discord is running in these cases, so an unwanted connection would be logged.
  const Case cases[] = {
      {"absent", std::nullopt}, {"True", "True"}, {"1", "1"}, {"yes", "yes"}, {"true ", "true "}};
  for (const Case& c : cases) {
    run_steps(c.name, true, {Step({}).off(c.enabled), Step({}).off(c.enabled)});
  }
  // Turns that are not ready do not start the game's clock or use up an attempt: the first ready
  // turn, at 20 s, connects immediately and takes its own time as start.
  run_steps("the application state not there yet", true,
            {Step({}).not_ready(), Step({}).not_ready().without_game(),
             Step({kConnected}).frames({"set Alice 1700000020000"})});
  // The notice appears once; later turns stay silent.
  run_steps("no application id in this build", true,
            {Step({"I Discord activity: this build has no Discord application id; not connecting"}),
             Step({}), Step({})},
            "");
}

}  // namespace
}  // namespace korvane::presence
