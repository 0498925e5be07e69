// The parts of the shell interface that every implementation shares: the main-thread call and
// the once-only reply.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "shell/shell.h"
#include "support/fake_shell.h"

namespace korvane::shell {
namespace {

using testing::FakeShell;

TEST(ShellCallOnMain, RunsInlineOnTheMainThreadAndPostsFromElsewhere) {
  FakeShell shell;
  // Posted closures now wait for run_posted(), so this test thread can play the main loop.
  shell.set_queue_posts(true);

  // On the main thread: nothing is queued, the value comes back at once (no deadlock).
  shell.set_on_main_thread(true);
  auto inline_value = shell.call_on_main([] { return 7; });
  ASSERT_TRUE(inline_value.has_value());
  EXPECT_EQ(*inline_value, 7);
  // A count of 0 shows that the closure ran directly; queued, it would wait for a loop that this
  // very thread has to run.
  EXPECT_EQ(shell.run_posted(), 0u);

  // From another thread: the closure waits until the loop runs it.
  shell.set_on_main_thread(false);
  std::atomic<bool> ran{false};
  std::optional<bool> posted_result;
  // The caller blocks inside call_on_main until this thread runs the closure, and the yield loop
  // covers the time before the post arrives. A closure that returns nothing is reported as a bool,
  // true once it has run.
  std::thread caller([&] { posted_result = shell.call_on_main([&] { ran = true; }); });
  while (shell.run_posted() == 0) std::this_thread::yield();
  // posted_result is a plain optional written by the other thread, so it may be read only after
  // the join.
  caller.join();
  EXPECT_TRUE(ran);
  ASSERT_TRUE(posted_result.has_value());
  EXPECT_TRUE(*posted_result);
}

// With the loop stopped, a call from another thread must come back empty without running the
// closure, instead of waiting for an answer that cannot come.
TEST(ShellCallOnMain, GivesNothingOnceTheLoopHasStopped) {
  FakeShell shell;
  shell.set_on_main_thread(false);
  shell.exit(0);
  bool ran = false;
  EXPECT_FALSE(shell.call_on_main([&] { return ran = true; }).has_value());
  EXPECT_FALSE(ran);
}

TEST(CommandReply, OnlyTheFirstAnswerCounts) {
  struct Case {
    const char* name;
    std::function<void(const CommandReply&)> answer;
    bool ok;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"resolve then reject", [](const CommandReply& r) { r.resolve("1"), r.reject("late"); }, true,
       "1"},
      {"reject then resolve", [](const CommandReply& r) { r.reject("no"), r.resolve("2"); }, false,
       "no"},
      {"a copy answers for all",
       [](const CommandReply& r) {
         // Copies share the answered state: the copy's "null" is delivered and the original's
         // later "3" is dropped.
         CommandReply copy = r;
         copy.resolve("null");
         r.resolve("3");
       },
       true, "null"},
  };
  for (const auto& c : cases) {
    int answers = 0;
    bool ok = false;
    std::string text;
    // Counting the calls catches a second delivery even if it carried the same text.
    CommandReply reply([&](bool o, std::string t) {
      ++answers;
      ok = o;
      text = std::move(t);
    });
    c.answer(reply);
    EXPECT_EQ(answers, 1) << c.name;
    EXPECT_EQ(ok, c.ok) << c.name;
    EXPECT_EQ(text, c.text) << c.name;
    EXPECT_TRUE(reply.answered()) << c.name;
  }
}

TEST(FakeShellCommands, UnknownNamesAreRejectedAndLateRepliesArrive) {
  FakeShell shell;
  auto none = shell.invoke("get_settings", "{}", "main");
  ASSERT_TRUE(shell.reply_of(none).has_value());
  EXPECT_FALSE(none->ok);
  EXPECT_EQ(none->text, "Command get_settings not found");

  std::optional<CommandReply> parked;
  shell.set_command_handler([&](CommandCall& call) {
    if (call.name != "slow") return false;
    // Returning true without answering keeps the call open; the stored copy of the reply answers
    // it later.
    parked = call.reply;
    return true;
  });
  auto slow = shell.invoke("slow", "", "details");
  EXPECT_FALSE(shell.reply_of(slow).has_value());
  std::thread([&] { parked->resolve("{\"done\":true}"); }).join();
  ASSERT_TRUE(shell.reply_of(slow).has_value());
  EXPECT_TRUE(slow->ok);
  EXPECT_EQ(slow->text, "{\"done\":true}");
}

}  // namespace
}  // namespace korvane::shell
