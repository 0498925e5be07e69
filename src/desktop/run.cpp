#include "desktop/run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "app/context_thread.h"
#include "app/data_folders.h"
#include "app/start_app.h"
#include "app/tool_windows.h"
#include "desktop/gtk_shell.h"
#include "logging/logger.h"
#include "platform/capture_rights.h"
#include "platform/single_instance.h"
#include "platform/url_launcher.h"
#include "webui/program_pages.h"

namespace korvane::desktop {
namespace {

constexpr std::string_view kLogTarget = "korvane_dps_meter_lib::app";

// Capabilities are each thread's own, and libraries the program loads start threads of their
// own as they initialise, before main. The program's pre-initialisers run before those of its
// libraries, so the capabilities are settled there, while the program has a single thread.
bool g_rights_settled = false;
int g_rights_error = 0;

void settle_rights_first(int, char**, char**) {
  g_rights_error = platform::settle_capture_rights();
  g_rights_settled = true;
}

[[gnu::section(".preinit_array"),
  gnu::used]] void (*const kSettleRightsFirst)(int, char**, char**) = settle_rights_first;

// Until set-up installs the command table the shell rejects every name as unknown.
bool no_commands(shell::CommandCall&) {
  return false;
}

[[noreturn]] void fatal(const std::string& line) {
  std::fputs(line.c_str(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::_Exit(101);
}

// SIGTERM, SIGINT and SIGHUP end the event loop like the Quit button. The handler only writes
// the signal's number to a pipe (all a handler may safely do, whichever thread it runs on); a
// thread of its own reads it and asks the loop to end.
int signal_pipe[2] = {-1, -1};

void on_ending_signal(int signal_number) {
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal_number);
  (void)!write(signal_pipe[1], &number, 1);
  errno = saved;
}

void end_loop_on_signals(GtkShell& shell) {
  if (pipe2(signal_pipe, O_CLOEXEC) != 0) return;
  std::thread([&shell] {
    unsigned char number = 0;
    ssize_t n = 0;
    do {
      n = read(signal_pipe[0], &number, 1);
    } while (n < 0 && errno == EINTR);
    if (n != 1) return;
    logging::logger_for(kLogTarget).info("Signal {} received, exiting", int{number});
    shell.exit(0);
  }).detach();
  struct sigaction action {};
  action.sa_handler = on_ending_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal_number, &action, nullptr);
}

// One meter per user and data folder: two would capture the same traffic and write one
// settings file and one history, losing data. None: this is the one; else the exit status.
std::optional<int> hand_over_to_running_meter(platform::SingleInstance& instance) {
  auto& log = logging::logger_for(kLogTarget);
  switch (instance.claim()) {
    case platform::SingleInstance::Claim::First:
      return std::nullopt;
    case platform::SingleInstance::Claim::Unavailable:
      log.warn("The instance lock cannot be taken; a second meter would not be noticed");
      return std::nullopt;
    case platform::SingleInstance::Claim::Second:
      break;
  }
  if (instance.ask_first_to_raise(std::chrono::seconds(5))) {
    log.info("Korvane DPS Meter is already running: its meter is brought to the front");
  } else {
    log.warn("Korvane DPS Meter is already running (it did not answer)");
  }
  return 0;
}

// What a second start asks of the running meter: in front, shown and above.
void bring_meter_to_front(shell::Shell& shell) {
  (void)shell.unminimize(app::kMeterLabel);
  (void)shell.show(app::kMeterLabel);
  (void)shell.set_always_on_top(app::kMeterLabel, true);
  (void)shell.focus(app::kMeterLabel);
}

}  // namespace

int run(int argc, char** argv) {
  if (!g_rights_settled) settle_rights_first(argc, argv, nullptr);
  logging::init_logging();
  if (g_rights_error != 0) {
    logging::logger_for(kLogTarget)
        .warn("Could not give up the capabilities capture does not need: {}",
              std::error_code(g_rights_error, std::generic_category()).message());
  }
  // A peer that hangs up must not end the process: writes fail with EPIPE instead.
  std::signal(SIGPIPE, SIG_IGN);

  const std::filesystem::path data_dir = app::resolve_data_dir(app::process_environment());
  const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR");
  platform::SingleInstance instance(
      data_dir / "instance.lock",
      platform::instance_socket_path(data_dir, runtime_dir != nullptr ? runtime_dir : ""));
  if (std::optional<int> status = hand_over_to_running_meter(instance)) return *status;

  webui::PageBundle bundle(webui::program_page_bundle());
  webui::AppContext context = app::create_context_on_thread(std::move(bundle));

  GtkShellConfig config;
  config.context = std::move(context);
  config.opener = [](std::string_view url) { return platform::open_with_system_handler(url); };
  config.handler = no_commands;
  app::AppHandle application;
  config.setup = [&application](shell::Shell& shell) { application = app::start_app(shell); };

  std::string error;
  auto window_shell = GtkShell::create(std::move(config), &error);
  if (!window_shell) fatal("error while running the application: " + error);
  end_loop_on_signals(*window_shell);
  shell::Shell& meter_shell = *window_shell;
  const bool listening = instance.listen([&meter_shell] { bring_meter_to_front(meter_shell); });
  if (!listening) {
    logging::logger_for(kLogTarget)
        .warn("A second start cannot reach this meter: {} unusable",
              instance.socket_path().string());
  }
  const int status = window_shell->run();
  const bool restart = window_shell->restart_requested();
  // The application's tasks and threads (and the instance listener) are not stopped when the
  // loop ends and may still reach the shell: it stays until the process is gone, and the
  // process ends below without running static destructors under those threads.
  if (application || listening) {
    (void)window_shell.release();
  } else {
    window_shell.reset();
  }

  if (restart) {
    logging::logger_for(kLogTarget).info("restarting");
    std::fflush(nullptr);
    execv("/proc/self/exe", argv);
    fatal("error while restarting the application");
  }
  (void)argc;
  if (application || listening) {
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}

}  // namespace korvane::desktop
