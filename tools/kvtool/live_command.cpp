// kvtool live [--device NAME] [--seconds N] [--assume-game-window TITLE] [--resources DIR]:
// runs the real capture and the capture dispatcher for N seconds, then prints one line
// {"lockedPort":P or null,"revision":R,"snapshot":S} with the meter snapshot at the end.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>

#include "capture/pcap_capturer.h"
#include "capture_threads.h"
#include "commands.h"
#include "i18n/lookup.h"
#include "live/capture_setup.h"
#include "live/packet_log_replay.h"
#include "platform/window_detector.h"
#include "records/dps_snapshot.h"
#include "stats/dps_calculator.h"
#include "stats/dps_snapshot.h"

namespace korvane::kvtool {
namespace {

constexpr std::string_view kUsage =
    "usage: kvtool live [--device NAME] [--seconds N] [--assume-game-window TITLE] "
    "[--resources DIR]\n";
constexpr double kDefaultSeconds = 10;

// An unset device leaves the choice to capture::start_capture, an unset title keeps the default
// window detector, and without resources no name tables or dot skill ids are loaded.
struct Options {
  std::optional<std::string> device;
  double seconds = kDefaultSeconds;
  std::optional<std::string> window_title;
  std::optional<std::filesystem::path> resources;
};

int usage_error(std::ostream& err, std::string_view problem) {
  err << "kvtool live: " << problem << "\n" << kUsage;
  return kExitUsage;
}

// A game window that is always there.
class AssumedWindow final : public platform::GameWindowDetector {
 public:
  explicit AssumedWindow(std::string title) : title_(std::move(title)) {}
  std::optional<std::string> find_game_window() override { return title_; }
  bool is_game_foreground() override { return true; }
  std::vector<std::string> list_game_lookalikes() override { return {}; }

 private:
  std::string title_;
};

// Wires the capture with hooks that keep its threads in local variables, sleeps for the requested
// time, shuts down in order from capture to dispatcher, and only then computes the snapshot from
// the store they filled.
int run_live(const Options& options, std::ostream& out, std::ostream& err) {
  log_to_stderr();
  live::CaptureSetupInput input;
  input.store = store::new_data_storage();
  input.capture_suspended = std::make_shared<std::atomic<bool>>(false);
  if (options.resources) {
    i18n::load_name_tables(input.skill_names, input.npc_table, *options.resources, "en");
    input.dot_skill_ids = live::read_dot_skill_ids(*options.resources);
  }
  // Taken before input is moved into setup_capture; the calculator at the end needs the same store
  // and names.
  const auto store = input.store;
  const i18n::SkillNames skill_names = input.skill_names;
  const i18n::NpcTable npc_table = input.npc_table;

  // These locals are captured by reference in the hooks below, so they are declared first and must
  // outlive the threads started there.
  CaptureThreads threads;
  std::thread dispatcher;
  capture::RunningFlag running;
  bool device_missing = false;

  live::CaptureSetupHooks hooks = live::default_capture_setup_hooks();
  // The device_missing test after setup_capture relies on this hook having run by then.
  hooks.start_capture = [&](const capture::RunningFlag& flag, const capture::PacketSender& sender) {
    // Kept so that the end of the run can stop the capture loops from this thread.
    running = flag;
    if (!options.device) {
      capture::start_capture(flag, sender, threads.hooks([] { return capture::load_wpcap(); }));
      return;
    }
    auto api = capture::load_wpcap();
    if (!api.ok()) {
      err << "kvtool live: " << api.error() << "\n";
      return;
    }
    auto found = find_named_device(*api.value(), *options.device, "live", err);
    if (!found) {
      device_missing = true;
      return;
    }
    flag->start();
    // The closure holds its own api, device, sender and flag, since the hook's parameters and
    // locals are gone while the thread still runs.
    threads.spawn([api = api.value(), device = *found, sender = sender, flag]() mutable {
      capture::capture_device_loop(*api, device.name, capture::device_label(device), sender, *flag);
    });
  };
  // Stored rather than detached, so that it can be joined before the store is read.
  hooks.spawn_dispatcher = [&dispatcher](std::function<void()> task) {
    dispatcher = std::thread(std::move(task));
  };
  if (options.window_title) {
    hooks.dispatcher_environment.windows = std::make_shared<AssumedWindow>(*options.window_title);
  }

  const live::CaptureRoad road = live::setup_capture(std::move(input), std::move(hooks));
  // A missing device skips only the wait. The shutdown below still runs, because the dispatcher
  // may already have been started and destroying a joinable std::thread ends the process.
  if (!device_missing) {
    std::this_thread::sleep_for(std::chrono::duration<double>(options.seconds));
  }
  // The flag is cleared before the join, as the capture loops are handed it to learn when to end.
  // It is empty if the start hook never ran.
  if (running) running->stop();
  threads.stop_and_join();
  running.reset();
  // The capture threads held the last senders: the dispatcher ends once it has drained the
  // queue.
  if (dispatcher.joinable()) dispatcher.join();
  if (device_missing) return kExitFailure;

  // Built after both joins, so neither the capture threads nor the dispatcher can change the store
  // between the snapshot and the revision printed with it.
  stats::DpsCalculator calculator =
      stats::new_dps_calculator(store, skill_names, npc_table, road.capture_stats);
  const records::DpsSnapshot snapshot = stats::compute_dps_snapshot(calculator);
  const std::optional<std::uint16_t> port = road.capture_control->locked_port();
  // With no port locked the line begins {"lockedPort":null,"revision": and a locked port appears
  // as a bare number.
  out << "{\"lockedPort\":" << (port ? std::to_string(*port) : std::string("null"))
      << ",\"revision\":" << store->revision()
      << ",\"snapshot\":" << records::to_compact_json(snapshot) << "}\n";
  return kExitOk;
}

}  // namespace

int live_command(Args args, std::ostream& out, std::ostream& err) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // Tested before each ++i, which steps onto the value and lets the loop pass over it. The value
    // is not inspected for dashes: "--device --seconds" names a device "--seconds". A repeated
    // option keeps its last value.
    const bool has_value = i + 1 < args.size();
    if (arg == "--device") {
      if (!has_value) return usage_error(err, "--device needs NAME");
      options.device = std::string(args[++i]);
    } else if (arg == "--seconds") {
      if (!has_value) return usage_error(err, "--seconds needs N");
      const std::optional<double> seconds = parse_seconds(args[++i]);
      if (!seconds) {
        // The index has already moved on, so args[i] is the rejected value, not the option's name.
        return usage_error(
            err, "N must be a number from 0 to 86400, not '" + std::string(args[i]) + "'");
      }
      options.seconds = *seconds;
    } else if (arg == "--assume-game-window") {
      if (!has_value) return usage_error(err, "--assume-game-window needs TITLE");
      options.window_title = std::string(args[++i]);
    } else if (arg == "--resources") {
      if (!has_value) return usage_error(err, "--resources needs DIR");
      options.resources = std::filesystem::path(std::string(args[++i]));
      // The error_code overload does not throw; a path that cannot be examined is reported as no
      // folder.
      std::error_code ec;
      if (!std::filesystem::is_directory(*options.resources, ec)) {
        return usage_error(err, "no folder '" + std::string(args[i]) + "'");
      }
    } else {
      return usage_error(err, "unknown argument '" + std::string(arg) + "'");
    }
  }
  return run_live(options, out, err);
}

}  // namespace korvane::kvtool
