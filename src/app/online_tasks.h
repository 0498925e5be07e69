#pragma once
// The background tasks of the online services, started by set-up after the UI tick: the
// fight recorder, a turn every 30 s after the previous one ends, and the supporter roster
// refresh, a turn at once and then at the pause each turn asks for. Both run their turns on
// the runtime's blocking pool (files, the packet journal, the network) and look the state
// up through the application handle.

#include <chrono>
#include <memory>

#include "account/fight_recorder.h"
#include "app/application.h"

namespace korvane::app {

struct AppState;

// The recorder's services over the state: the store, the calculator (try-lock), history,
// settings, share files, the state's uploader, uploads on the blocking pool, events to every
// window.
account::RecorderServices recorder_services(const AppHandle& app,
                                            const std::shared_ptr<AppState>& state);

void fight_recorder_task(const AppHandle& app);
// With another pause between turns (the first turn comes after one pause too), for tools
// that cannot wait the program's 30 s.
void fight_recorder_task(const AppHandle& app, std::chrono::milliseconds interval);
void refresh_supporter_roster(const AppHandle& app);

}  // namespace korvane::app
