// kvtool invoke [--data DIR] [--resources DIR] [--language LANG] [--replay LOG]: the page's
// command interface from a terminal. Reads one call per line from standard input, "NAME" or
// "NAME JSON" (empty lines and "#" lines skipped), and writes for each call one line per
// event it sent, {"event":NAME,"to":LABEL or "*","payload":VALUE}, then exactly one of
// {"reply":VALUE}, {"rejected":TEXT} or {"unhandled":true}. Task commands are awaited before
// the next line is read.
#include <stdlib.h>

#include <filesystem>
#include <future>
#include <iostream>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>

#include "app/application.h"
#include "app/asio_runtime.h"
#include "app/commands/command_groups.h"
#include "app/commands/invoke_handler.h"
#include "base/replay_clock.h"
#include "commands.h"
#include "invoke_runtime.h"
#include "invoke_state.h"
#include "json/json_value.h"
#include "json/json_writer.h"
#include "live/packet_log_replay.h"
#include "recording_shell.h"

namespace korvane::kvtool {
namespace {

constexpr std::string_view kUsage =
    "usage: kvtool invoke [--data DIR] [--resources DIR] [--language LANG] [--replay LOG]";

// A data folder of the session's own, removed at exit.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kvtool-invoke-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string json_string(std::string_view text) {
  std::string out;
  json::append_json_string(out, text);
  return out;
}

void write_events(std::ostream& out, const std::vector<RecordedEvent>& events) {
  for (const RecordedEvent& event : events) {
    out << "{\"event\":" << json_string(event.event) << ",\"to\":" << json_string(event.to)
        << ",\"payload\":" << event.payload_json << "}\n";
  }
}

}  // namespace

int invoke_command(Args args, std::ostream& out, std::ostream& err) {
  const auto fault = [&](const std::string& text) {
    err << "kvtool invoke: " << text << "\n" << kUsage << "\n";
    return kExitUsage;
  };
  std::map<std::string, std::string, std::less<>> options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string name(args[i]);
    if (name != "--data" && name != "--resources" && name != "--language" && name != "--replay") {
      return fault("unknown argument '" + name + "'");
    }
    if (i + 1 == args.size()) return fault(name + " needs a value");
    if (!options.emplace(name, std::string(args[++i])).second) return fault(name + " given twice");
  }
  const auto option = [&](std::string_view name) -> std::optional<std::string> {
    auto it = options.find(name);
    return it == options.end() ? std::nullopt : std::optional<std::string>(it->second);
  };

  std::optional<TemporaryFolder> temporary;
  std::filesystem::path data_dir;
  if (auto data = option("--data")) {
    data_dir = *data;
  } else {
    data_dir = temporary.emplace().path();
    if (data_dir.empty()) {
      err << "kvtool invoke: cannot create a temporary data folder\n";
      return kExitFailure;
    }
  }
  std::optional<std::filesystem::path> resources;
  if (auto folder = option("--resources")) resources = *folder;
  std::shared_ptr<app::AppState> state =
      build_headless_state(data_dir, resources, option("--language"));

  // Every call then runs on the replayed fight's time, as `kvtool snapshot` looks at it.
  std::optional<std::int64_t> clock_ms;
  if (auto log = option("--replay")) {
    live::ReplayResult replayed = live::replay_packet_log(*log, resources, state->store,
                                                          state->skill_names, state->npc_names);
    if (replayed.error) {
      err << "kvtool invoke: " << *replayed.error << "\n";
      return kExitFailure;
    }
    clock_ms = replayed.last_time_ms;
  }

  auto shell = std::make_shared<RecordingShell>();
  auto pool = std::make_shared<app::AsioRuntime>(2);
  // Tasks hold the application, which holds the runtime: stopping it lets both go.
  struct Stop {
    app::AsioRuntime& runtime;
    ~Stop() { runtime.shutdown(); }
  } stop{*pool};
  auto runtime = std::make_shared<ClockedRuntime>(pool, clock_ms);
  auto app = std::make_shared<app::Application>(shell, runtime);
  app->manage(state);
  const app::commands::CommandRegistry registry = app::commands::all_commands();
  std::optional<base::ReplayClockScope> clock;
  if (clock_ms) clock.emplace(*clock_ms);

  std::string line;
  std::size_t line_number = 0;
  while (std::getline(std::cin, line)) {
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    const std::size_t space = line.find(' ');
    const std::string name = line.substr(0, space);
    const std::string arguments = space == std::string::npos ? "" : line.substr(space + 1);
    json::JsonValue payload{json::JsonValue::Object{}};
    if (arguments.find_first_not_of(" \t") != std::string::npos) {
      auto parsed = json::parse_json_value(arguments);
      if (!parsed) {
        err << "kvtool invoke: line " << line_number
            << ": the arguments are not one JSON value: " << parsed.error() << "\n";
        return kExitUsage;
      }
      payload = std::move(parsed).value();
    }

    auto answer = std::make_shared<std::promise<app::commands::CommandResult>>();
    std::future<app::commands::CommandResult> answered = answer->get_future();
    const std::size_t first_event = shell->event_count();
    app::commands::CommandCall call{
        name, std::move(payload), "main",
        app::commands::Responder(name, [answer](app::commands::CommandResult result) {
          answer->set_value(std::move(result));
        })};
    if (!app::commands::invoke_handler(registry, app, call)) {
      write_events(out, shell->events_from(first_event));
      out << "{\"unhandled\":true}\n" << std::flush;
      continue;
    }
    const app::commands::CommandResult result = answered.get();
    write_events(out, shell->events_from(first_event));
    if (result.ok) {
      out << "{\"reply\":" << result.text << "}\n";
    } else {
      out << "{\"rejected\":" << json_string(result.text) << "}\n";
    }
    out << std::flush;
  }
  return kExitOk;
}

}  // namespace korvane::kvtool
