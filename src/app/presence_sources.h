#pragma once
// The Discord presence's view of the application: the registered state, its settings and
// combat store, the game window, Discord's IPC socket and the clocks.

#include "app/application.h"
#include "presence/presence_loop.h"

namespace korvane::app {

presence::PresenceSources presence_sources(const AppHandle& app);

// Starts the presence thread with the sources above and this build's application id.
void spawn_app_presence_thread(const AppHandle& app);

}  // namespace korvane::app
