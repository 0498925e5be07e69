#pragma once
// Events the command bodies send to the pages.

#include <string>
#include <string_view>

#include "app/application.h"

namespace korvane::app::commands {

// Sends the event with its JSON payload text to every page window; a failure to send is
// ignored.
void emit_to_every_window(const Application& app, std::string_view event, std::string payload);

}  // namespace korvane::app::commands
