// kvtool pages serve [--port N]: the compiled-in page bundle over http://127.0.0.1:N/ for the
// page tests. The first line of output is the base URL; it serves until standard input closes
// or SIGTERM arrives.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <ostream>

#include "commands.h"
#include "page_server.h"
#include "webui/program_pages.h"

namespace korvane::kvtool {

int pages_command(Args args, std::ostream& out, std::ostream& err) {
  constexpr std::string_view kUsage = "usage: kvtool pages serve [--port N]\n";
  if (args.empty() || args[0] != "serve") {
    err << kUsage;
    return kExitUsage;
  }
  std::uint16_t port = 0;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--port" && i + 1 < args.size()) {
      const std::string_view value = args[++i];
      auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), port);
      if (error != std::errc() || end != value.data() + value.size()) {
        err << "kvtool pages: bad port '" << value << "'\n";
        return kExitUsage;
      }
    } else {
      err << kUsage;
      return kExitUsage;
    }
  }

  // SIGTERM is held from here on, so one that comes as soon as the address is out is still
  // seen by the serving loop rather than ending the process at once.
  sigset_t term;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &term, nullptr);

  static const webui::PageBundle bundle(webui::program_page_bundle());
  std::string error;
  auto server = PageServer::listen(bundle, port, &error);
  if (!server) {
    err << "kvtool pages: cannot listen on 127.0.0.1:" << port << ": " << error << "\n";
    return kExitFailure;
  }
  out << "http://127.0.0.1:" << server->port() << "/" << std::endl;
  server->serve_until_closed(STDIN_FILENO);
  return kExitOk;
}

}  // namespace korvane::kvtool
