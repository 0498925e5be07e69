/*
 * Runs context builders on a separate thread and checks the stack, the thread name and the result
 * the caller gets back. The call returns after the builder has finished, so locals the builder
 * captures by reference can be read straight afterwards. run_on_own_thread reports a failed start
 * or a thrown exception as a ThreadRun value, while create_context_on_thread turns the same two
 * failures into exit status 101, which is why those cases run as death tests.
 */
#include "app/context_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <limits>
#include <stdexcept>
#include <string>

#include "support/test_pages.h"

namespace korvane::app {
namespace {

// What the running thread itself reports about its stack and its name.
struct ThreadFacts {
  std::size_t stack_bytes = 0;
  std::string name;
  bool on_caller_thread = true;
};

// Must be called on the thread under test; the caller's id is passed in because pthread_self()
// here names the running thread.
ThreadFacts facts_of_this_thread(pthread_t caller) {
  ThreadFacts facts;
  pthread_attr_t attr;
  // If the query fails, stack_bytes stays 0 and the size expectation fails; attr is destroyed only
  // after a successful query.
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstacksize(&attr, &facts.stack_bytes);
    pthread_attr_destroy(&attr);
  }
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  facts.name = name;
  facts.on_caller_thread = pthread_equal(pthread_self(), caller) != 0;
  return facts;
}

TEST(ContextThread, BuildsOnItsOwnThreadWithAnEightMebibyteStack) {
  const pthread_t caller = pthread_self();
  ThreadFacts facts;
  const webui::AppContext context = create_context_on_thread(
      webui::PageBundle(webui::test_page_bundle()), [&](webui::PageBundle bundle) {
        facts = facts_of_this_thread(caller);
        // A deep frame that a default 1 MiB main-thread stack could not hold.
        volatile char big[6 * 1024 * 1024];
        // Writing both ends of the volatile array makes the frame really use its 6 MiB.
        big[0] = 1;
        big[sizeof big - 1] = big[0];
        return webui::generate_context(std::move(bundle));
      });
  EXPECT_FALSE(facts.on_caller_thread);
  EXPECT_GE(facts.stack_bytes, kContextThreadStackBytes);
  // These 15 characters are the longest name Linux keeps for a thread, so none is cut off.
  EXPECT_EQ(facts.name, "gen-app-context");
  ASSERT_EQ(context.windows.size(), 1u);
  EXPECT_EQ(context.windows.front().label, "main");
}

TEST(ContextThread, HandsBackExactlyWhatTheBuilderMade) {
  const webui::PageBundle source(webui::test_page_bundle());
  const webui::AppContext context = create_context_on_thread(source, [](webui::PageBundle bundle) {
    webui::AppContext built = webui::generate_context(std::move(bundle));
    built.product.name = "made on the thread";
    built.windows.push_back(webui::main_window_spec());
    built.windows.back().label = "second";
    return built;
  });
  EXPECT_EQ(context.product.name, "made on the thread");
  ASSERT_EQ(context.windows.size(), 2u);
  EXPECT_EQ(context.windows[1].label, "second");
  EXPECT_EQ(context.bundle.paths(), source.paths());
}

TEST(ContextThread, ReportsAThreadThatCannotStart) {
  bool ran = false;
  // Half the range of size_t is more than an address space can hold, so the start fails and the
  // body must not run.
  EXPECT_EQ(run_on_own_thread(std::numeric_limits<std::size_t>::max() / 2, "too-big",
                              [&] { ran = true; }),
            ThreadRun::NotStarted);
  EXPECT_FALSE(ran);
  EXPECT_EQ(
      run_on_own_thread(kContextThreadStackBytes, "throws", [] { throw std::runtime_error("no"); }),
      ThreadRun::Failed);
}

TEST(ContextThreadDeathTest, FailuresEndTheProcessWithStatus101) {
  // The threadsafe style runs the test program afresh for the child, which suits code that starts
  // threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The pattern is anchored at both ends, so the exception's own text must not reach stderr.
  EXPECT_EXIT(create_context_on_thread(webui::PageBundle(),
                                       [](webui::PageBundle) -> webui::AppContext {
                                         throw std::runtime_error("out of memory");
                                       }),
              ::testing::ExitedWithCode(101),
              "^the generated application context failed during its creation\n$");
  EXPECT_EXIT(create_context_on_thread(webui::PageBundle(), webui::generate_context,
                                       std::numeric_limits<std::size_t>::max() / 2),
              ::testing::ExitedWithCode(101), "^unable to create thread with 8MiB stack\n$");
}

}  // namespace
}  // namespace korvane::app
