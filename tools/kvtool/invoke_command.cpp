// kvtool invoke [--data DIR] [--resources DIR] [--language LANG] [--replay LOG]
//               [--off TASK,...] [--recorder-interval MS]:
// the page's command interface from a terminal, over the program's own set-up (the window
// shell replaced by a recording one, the desktop-session parts left out). Reads one call per
// line from standard input, "NAME" or "NAME JSON" (empty lines and "#" lines skipped), and
// writes for each call one line per event it sent, {"event":NAME,"to":LABEL or "*",
// "payload":VALUE}, then exactly one of {"reply":VALUE}, {"rejected":TEXT} or
// {"unhandled":true}. Task commands are awaited before the next line is read. Events of the
// background tasks are written when they are sent, between those of the calls. The log goes
// to standard error.
#include <stdlib.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <system_error>

#include "app/app_state.h"
#include "app/application.h"
#include "app/asio_runtime.h"
#include "app/commands/command_groups.h"
#include "app/commands/invoke_handler.h"
#include "app/online_tasks.h"
#include "app/setup.h"
#include "app/start_app.h"
#include "commands.h"
#include "invoke_runtime.h"
#include "json/json_value.h"
#include "json/json_writer.h"
#include "live/packet_log_replay.h"
#include "logging/logger.h"
#include "recording_shell.h"
#include "store/replay_clock.h"

namespace korvane::kvtool {
namespace {

constexpr std::string_view kUsage =
    "usage: kvtool invoke [--data DIR] [--resources DIR] [--language LANG] [--replay LOG]\n"
    "                     [--off tick,recorder,roster] [--recorder-interval MS]";

// The background tasks of set-up that a session may leave out.
const std::set<std::string, std::less<>> kTaskNames = {"tick", "recorder", "roster"};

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

// Standard output, written whole lines at a time from the session and from the tasks.
class SessionOutput {
 public:
  explicit SessionOutput(std::ostream& out) : out_(out) {}
  void line(const std::string& text) {
    std::lock_guard lock(mutex_);
    out_ << text << '\n' << std::flush;
  }

 private:
  std::mutex mutex_;
  std::ostream& out_;
};

std::string json_string(std::string_view text) {
  std::string out;
  json::append_json_string(out, text);
  return out;
}

std::string event_line(const RecordedEvent& event) {
  return "{\"event\":" + json_string(event.event) + ",\"to\":" + json_string(event.to) +
         ",\"payload\":" + event.payload_json + "}";
}

// "tick,roster" -> the names; none when a name is not a task.
std::optional<std::set<std::string, std::less<>>> task_list(std::string_view text) {
  std::set<std::string, std::less<>> names;
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t end = text.find(',', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view name = text.substr(at, end - at);
    if (!kTaskNames.contains(name)) return std::nullopt;
    names.emplace(name);
    at = end + 1;
  }
  return names;
}

// Whole milliseconds, 1 to one day.
std::optional<std::chrono::milliseconds> interval_ms(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < 1 || value > 86'400'000) return std::nullopt;
  return std::chrono::milliseconds(value);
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
    if (name != "--data" && name != "--resources" && name != "--language" && name != "--replay" &&
        name != "--off" && name != "--recorder-interval") {
      return fault("unknown argument '" + name + "'");
    }
    if (i + 1 == args.size()) return fault(name + " needs a value");
    if (!options.emplace(name, std::string(args[++i])).second) return fault(name + " given twice");
  }
  const auto option = [&](std::string_view name) -> std::optional<std::string> {
    auto it = options.find(name);
    return it == options.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
  std::set<std::string, std::less<>> off;
  if (auto list = option("--off")) {
    auto names = task_list(*list);
    if (!names)
      return fault("--off takes a list of tick, recorder and roster, not '" + *list + "'");
    off = std::move(*names);
  }
  std::optional<std::chrono::milliseconds> recorder_interval;
  if (auto text = option("--recorder-interval")) {
    recorder_interval = interval_ms(*text);
    if (!recorder_interval) return fault("--recorder-interval takes 1 to 86400000 milliseconds");
  }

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

  // Standard output is the reply stream: the program's console lines go to standard error.
  logging::init_logging(stderr);

  SessionOutput output(out);
  auto shell = std::make_shared<RecordingShell>(
      [&output](const RecordedEvent& event) { output.line(event_line(event)); });
  auto pool = std::make_shared<app::AsioRuntime>(2);
  // Tasks hold the application, which holds the runtime: stopping it lets both go.
  struct Stop {
    app::AsioRuntime& runtime;
    ~Stop() { runtime.shutdown(); }
  } stop{*pool};
  auto runtime = std::make_shared<ClockedRuntime>(pool);

  app::SetupHooks hooks = app::headless_setup_hooks();
  hooks.data_dir = data_dir;
  if (auto folder = option("--resources")) hooks.resource_data_dir = *folder;
  hooks.language = option("--language");
  hooks.start_ui_tick = !off.contains("tick");
  if (off.contains("recorder")) {
    hooks.fight_recorder_task = nullptr;
  } else if (recorder_interval) {
    hooks.fight_recorder_task = [pause = *recorder_interval](const app::AppHandle& app) {
      app::fight_recorder_task(app, pause);
    };
  }
  if (off.contains("roster")) hooks.refresh_supporter_roster = nullptr;
  const app::AppHandle app = app::start_app(shell, runtime, std::move(hooks));
  const std::shared_ptr<app::AppState> state = app->state();

  // Every call then runs on the replayed fight's time, as `kvtool snapshot` looks at it.
  std::optional<store::ReplayClockScope> clock;
  if (auto log = option("--replay")) {
    live::ReplayResult replayed = live::replay_packet_log(
        *log, state->resource_data_dir, state->store, state->skill_names, state->npc_names);
    if (replayed.error) {
      err << "kvtool invoke: " << *replayed.error << "\n";
      return kExitFailure;
    }
    if (replayed.last_time_ms) {
      runtime->set_clock(*replayed.last_time_ms);
      clock.emplace(*replayed.last_time_ms);
    }
  }

  const app::commands::CommandRegistry registry = app::commands::all_commands();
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
    app::commands::CommandCall call{
        name, std::move(payload), "main",
        app::commands::Responder(name, [answer](app::commands::CommandResult result) {
          answer->set_value(std::move(result));
        })};
    if (!app::commands::invoke_handler(registry, app, call)) {
      output.line("{\"unhandled\":true}");
      continue;
    }
    const app::commands::CommandResult result = answered.get();
    output.line(result.ok ? "{\"reply\":" + result.text + "}"
                          : "{\"rejected\":" + json_string(result.text) + "}");
  }
  return kExitOk;
}

}  // namespace korvane::kvtool
