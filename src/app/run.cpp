#include "app/run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "app/context_thread.h"
#include "app/start_app.h"
#include "logging/logger.h"
#include "platform/url_launcher.h"
#include "shell/gtk/gtk_shell.h"
#include "webui/program_pages.h"

namespace korvane::app {
namespace {

constexpr std::string_view kLogTarget = "korvane_dps_meter_lib::app";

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

void end_loop_on_signals(shell::GtkShell& shell) {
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

}  // namespace

int run(int argc, char** argv) {
  logging::init_logging();
  // A peer that hangs up must not end the process: writes fail with EPIPE instead.
  std::signal(SIGPIPE, SIG_IGN);

  webui::PageBundle bundle(webui::program_page_bundle());
  webui::AppContext context = create_context_on_thread(std::move(bundle));

  shell::GtkShellConfig config;
  config.context = std::move(context);
  config.opener = [](std::string_view url) { return platform::open_with_system_handler(url); };
  config.handler = no_commands;
  AppHandle app;
  config.setup = [&app](shell::Shell& shell) { app = start_app(shell); };

  std::string error;
  auto shell = shell::GtkShell::create(std::move(config), &error);
  if (!shell) fatal("error while running the application: " + error);
  end_loop_on_signals(*shell);
  const int status = shell->run();
  const bool restart = shell->restart_requested();
  // The application's tasks and threads are not stopped when the loop ends and may still
  // reach the shell: it stays until the process is gone, and the process ends below without
  // running static destructors under those threads.
  if (app) {
    (void)shell.release();
  } else {
    shell.reset();
  }

  if (restart) {
    logging::logger_for(kLogTarget).info("restarting");
    std::fflush(nullptr);
    execv("/proc/self/exe", argv);
    fatal("error while restarting the application");
  }
  (void)argc;
  if (app) {
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}

}  // namespace korvane::app
