// kvtool: a command-line harness over the library for tests, benchmarks and diagnosis.
#include <iostream>
#include <new>
#include <string_view>
#include <vector>

#include "commands.h"

namespace korvane::kvtool {
namespace {

// One row per subcommand; keep the names and outputs stable, tests and reviewers use them.
constexpr Command kCommands[] = {
    {"version",
     [](Args, std::ostream& out, std::ostream&) {
       // Further arguments are ignored here: "kvtool version x" prints the same line.
       out << KV_VERSION << "\n";
       return kExitOk;
     },
     "version"},
    {"frames", frames_command, "frames [--bundle] FILE"},
    {"flatten", flatten_command, "flatten FILE"},
    {"window", window_command, "window"},
    {"capture", capture_command, "capture --list | --sniff SECONDS [--device NAME]"},
    {"history", history_command, "history list|load|delete DIR [ID]"},
    {"replay", replay_command, "replay [--resources DIR] [--language LANG] LOG"},
    {"snapshot", snapshot_command,
     "snapshot [--resources DIR] [--language LANG] [--mode MODE] LOG"},
    {"context", context_command, "context [--resources DIR] [--language LANG] LOG"},
    {"details", details_command,
     "details [--resources DIR] [--language LANG] --target ID [--actors ID,ID,...] LOG"},
    {"fights", fights_command, "fights [--resources DIR] LOG"},
    {"live", live_command,
     "live [--device NAME] [--seconds N] [--assume-game-window TITLE] [--resources DIR]"},
    {"slice", slice_command, "slice --logs DIR --fight FIGHT_JSON OUT"},
    {"preview", preview_command, "preview --data DIR ID"},
    {"invoke", invoke_command,
     "invoke [--data DIR] [--resources DIR] [--language LANG] [--replay LOG] "
     "[--off tick,recorder,roster] [--recorder-interval MS]"},
    {"pages", pages_command, "pages serve [--port N]"},
    {"png", png_command, "png WIDTH HEIGHT RGBA_FILE OUT_PNG"},
    {"roster", roster_command, "roster FILE [QUERY ...]"},
};

// Builds the listing from the table itself, so a new row shows up here without further work. It
// returns the exit code, which lets callers end with a single return.
int usage(std::ostream& err) {
  err << "usage: kvtool <command> [arguments]\n";
  for (const Command& command : kCommands) err << "  kvtool " << command.usage << "\n";
  return kExitUsage;
}

}  // namespace
}  // namespace korvane::kvtool

// Looks the first argument up in the table and hands over the rest; the command's return value
// becomes the exit status of the process.
int main(int argc, char** argv) {
  using namespace korvane::kvtool;
  // The views point into argv, which lasts as long as the process, so commands may keep them
  // without copying.
  std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.empty()) return usage(std::cerr);
  for (const Command& command : kCommands) {
    // Names must match in full and in case; "frame" does not select "frames".
    if (command.name == args[0]) {
      // Input that asks for more memory than there is ends the command with an error, not
      // an abort.
      try {
        // The command's own name is dropped: "kvtool frames --bundle x" passes on "--bundle" and
        // "x", so a command's args[0] is its first real argument.
        return command.run(Args(args).subspan(1), std::cout, std::cerr);
      } catch (const std::bad_alloc&) {
        // Pushes out what the command had already written, so that it comes ahead of the error
        // text when both streams go to one place.
        std::cout.flush();
        std::cerr << "kvtool " << args[0] << ": out of memory\n";
        return kExitFailure;
      }
    }
  }
  // Reached only when no row matched, since a match returns from within the loop.
  std::cerr << "kvtool: unknown command '" << args[0] << "'\n";
  return usage(std::cerr);
}
