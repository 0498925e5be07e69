#pragma once
// The program's set-up hook: the runtime, the application handle and set-up, in one call
// from the shell's hook. The caller keeps the handle for as long as the event loop runs.

#include <memory>

#include "app/application.h"

namespace korvane::app {

struct SetupHooks;

AppHandle start_app(std::shared_ptr<shell::Shell> shell);
// For the shell's own set-up hook: the shell is owned by the program's run, which keeps it
// for the rest of the process.
AppHandle start_app(shell::Shell& shell);
// The same on a runtime and with set-up hooks of the caller's (the test probe, kvtool).
AppHandle start_app(std::shared_ptr<shell::Shell> shell, std::shared_ptr<Runtime> runtime,
                    SetupHooks hooks);

}  // namespace korvane::app
