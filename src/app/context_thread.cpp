/*
 * Runs a body on a pthread, because std::thread offers no way to set the stack size, and waits for
 * it to end. run_on_own_thread passes a ThreadJob to thread_main and reads the failure flag after
 * the join. create_context_on_thread uses it to move the page bundle in and the built context out.
 */
#include "app/context_thread.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

namespace korvane::app {
namespace {

struct ThreadJob {
  const std::function<void()>* body;
  const char* name;
  bool failed = false;
};

void* thread_main(void* raw) {
  auto* job = static_cast<ThreadJob*>(raw);
  // Named from inside, so the name is there before the body runs; too long a name is only
  // left out.
  pthread_setname_np(pthread_self(), job->name);
  try {
    (*job->body)();
  } catch (...) {
    // Only the fact of the failure is kept; the exception's text is lost.
    job->failed = true;
  }
  return nullptr;
}

[[noreturn]] void fatal(const char* line) {
  std::fputs(line, stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::exit(101);
}

}  // namespace

ThreadRun run_on_own_thread(std::size_t stack_bytes, const char* name,
                            const std::function<void()>& body) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return ThreadRun::NotStarted;
  // The job lives on this stack frame, so the join below must happen before returning. It also
  // makes the plain bool readable without a lock.
  ThreadJob job{&body, name};
  pthread_t thread;
  const bool started = pthread_attr_setstacksize(&attr, stack_bytes) == 0 &&
                       pthread_create(&thread, &attr, &thread_main, &job) == 0;
  pthread_attr_destroy(&attr);
  if (!started) return ThreadRun::NotStarted;
  pthread_join(thread, nullptr);
  return job.failed ? ThreadRun::Failed : ThreadRun::Finished;
}

webui::AppContext create_context_on_thread(webui::PageBundle bundle, const ContextBuilder& builder,
                                           std::size_t stack_bytes) {
  std::optional<webui::AppContext> context;
  // The body moves the bundle away, so it can run only once.
  const ThreadRun run = run_on_own_thread(stack_bytes, "gen-app-context",
                                          [&] { context.emplace(builder(std::move(bundle))); });
  switch (run) {
    case ThreadRun::NotStarted:
      fatal("unable to create thread with 8MiB stack");
    case ThreadRun::Failed:
      fatal("the generated application context failed during its creation");
    case ThreadRun::Finished:
      break;
  }
  // The optional is filled here: the other two outcomes end in fatal, which does not return.
  return std::move(*context);
}

}  // namespace korvane::app
