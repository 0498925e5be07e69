#pragma once
// The application context is built on a thread of its own with an 8 MiB stack, never on the
// main thread; the main thread only waits for it.

#include <cstddef>
#include <functional>

#include "webui/app_context.h"

namespace korvane::app {

inline constexpr std::size_t kContextThreadStackBytes = 8 * 1024 * 1024;

enum class ThreadRun { Finished, NotStarted, Failed };

// Runs `body` on a new named thread with a stack of `stack_bytes` and waits for it to end.
// Failed: the body ended by an exception.
ThreadRun run_on_own_thread(std::size_t stack_bytes, const char* name,
                            const std::function<void()>& body);

using ContextBuilder = std::function<webui::AppContext(webui::PageBundle)>;

// Builds the context with `builder` (generate_context) on the context thread and hands back
// exactly what it built. When the thread cannot be started, or the build ends abnormally, one
// line goes to standard error and the process exits with status 101.
webui::AppContext create_context_on_thread(webui::PageBundle bundle,
                                           const ContextBuilder& builder = webui::generate_context,
                                           std::size_t stack_bytes = kContextThreadStackBytes);

}  // namespace korvane::app
