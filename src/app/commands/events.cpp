#include "app/commands/events.h"

#include "shell/shell.h"

namespace korvane::app::commands {

void emit_to_every_window(const Application& app, std::string_view event, std::string payload) {
  // A page that cannot be reached misses the event; the command's reply does not change.
  (void)app.shell().emit_all(event, payload);
}

}  // namespace korvane::app::commands
