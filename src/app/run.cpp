#include "app/run.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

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
