// kvtool window: what the game window detector sees on this desktop, one line per question.
#include <ostream>

#include "commands.h"
#include "platform/window_detector.h"

namespace korvane::kvtool {

int window_command(Args args, std::ostream& out, std::ostream& err) {
  if (!args.empty()) {
    err << "usage: kvtool window\n";
    return kExitUsage;
  }
  std::unique_ptr<platform::GameWindowDetector> detector = platform::make_game_window_detector();
  std::optional<std::string> title = detector->find_game_window();
  out << "game window: " << (title ? *title : "(none)") << "\n";
  out << "look-alikes:";
  const char* separator = " ";
  for (const std::string& line : detector->list_game_lookalikes()) {
    out << separator << line;
    separator = " | ";
  }
  out << "\n";
  return kExitOk;
}

}  // namespace korvane::kvtool
