// kv_shell_probe: the GTK shell with the test bundle and a few test commands, driven line by
// line over standard input by the shell's GUI tests. Its "main" window is the program's own.
//
// Page commands: echo (replies its arguments), later (replied from another thread),
// fail (rejected), page_ready (prints "page-ready <label> <args>").
// Input lines: "eval <label> <script body>" -> "result <json>" | "error <text>";
//              "emit <label> <event> <payload>" -> "ok" | "error <text>";
//              "emit_all <event> <payload>" -> "ok";
//              "create <label> [page]" -> "ok" | "error <text>" (a window with the test page,
//              or another page of the test bundle);
//              "ignore <label> 0|1" and "shape <label> none|X,Y,W,H ..." -> "ok" | "error";
//              "labels" -> "labels <a,b,...>"; "quit" -> the loop ends, exit status 0;
//              "xid <label>" -> "xid <X11 window id>" | "error <text>";
//              "clipboard <label> <PNG file>" -> "ok" | "error <text>" (the file offered as
//              "image/png" on the clipboard).
// The opener prints "opened <url>" instead of starting anything.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "desktop/gtk_shell.h"
#include "logging/logger.h"
#include "support/test_pages.h"

namespace {

using korvane::desktop::GtkShell;
using korvane::shell::CommandCall;

std::mutex output_mutex;

void say(const std::string& line) {
  std::lock_guard lock(output_mutex);
  std::cout << line << std::endl;
}

bool test_commands(CommandCall& call) {
  if (call.name == "echo") {
    call.reply.resolve(call.args_json);
  } else if (call.name == "later") {
    std::thread([reply = call.reply] { reply.resolve(R"({"later":true})"); }).detach();
  } else if (call.name == "fail") {
    call.reply.reject("it failed: 실패");
  } else if (call.name == "page_ready") {
    say("page-ready " + call.label + " " + call.args_json);
    call.reply.resolve("null");
  } else {
    return false;
  }
  return true;
}

void read_commands(GtkShell& shell) {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    if (verb == "eval") {
      std::string label;
      words >> label;
      std::string body;
      std::getline(words, body);
      shell.evaluate(label, body, [](korvane::shell::ShellResult<std::string> result) {
        say(result ? "result " + result.value() : "error " + result.error());
      });
    } else if (verb == "emit" || verb == "emit_all") {
      std::string label, event, payload;
      if (verb == "emit") words >> label;
      words >> event;
      std::getline(words, payload);
      if (!payload.empty() && payload.front() == ' ') payload.erase(0, 1);
      // Sent from this thread on purpose: the shell carries it over to the main thread.
      auto sent =
          verb == "emit" ? shell.emit(label, event, payload) : shell.emit_all(event, payload);
      say(sent ? "ok" : "error " + sent.error());
    } else if (verb == "create") {
      korvane::shell::WindowSpec spec;
      words >> spec.label;
      std::string page;
      if (words >> page) spec.url = page;
      spec.title = "Probe " + spec.label;
      spec.inner_size = korvane::shell::LogicalSize{320, 200};
      spec.background_color = korvane::shell::Rgba{10, 14, 22, 255};
      auto created = shell.create_window(spec);
      say(created ? "ok" : "error " + created.error());
    } else if (verb == "ignore") {
      std::string label;
      int on = 0;
      words >> label >> on;
      auto done = shell.set_ignore_cursor_events(label, on != 0);
      say(done ? "ok" : "error " + done.error());
    } else if (verb == "shape") {
      std::string label, item;
      words >> label;
      std::optional<std::vector<korvane::shell::PhysicalRect>> rects;
      while (words >> item) {
        if (item == "none") break;
        if (!rects) rects.emplace();
        korvane::shell::PhysicalRect r;
        std::sscanf(item.c_str(), "%d,%d,%u,%u", &r.x, &r.y, &r.width, &r.height);
        rects->push_back(r);
      }
      if (!rects && line.find("none") == std::string::npos) rects.emplace();
      auto done = shell.set_input_shape(label, rects);
      say(done ? "ok" : "error " + done.error());
    } else if (verb == "xid") {
      std::string label;
      words >> label;
      auto id = shell.native_window(label);
      say(id ? "xid " + std::to_string(*id) : "error " + id.error());
    } else if (verb == "clipboard") {
      std::string label, file;
      words >> label;
      std::getline(words, file);
      if (!file.empty() && file.front() == ' ') file.erase(0, 1);
      std::ifstream in(file, std::ios::binary);
      std::vector<std::uint8_t> png((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
      auto done = shell.set_clipboard_png(label, std::move(png));
      say(done ? "ok" : "error " + done.error());
    } else if (verb == "labels") {
      std::string joined;
      for (const std::string& label : shell.labels()) joined += (joined.empty() ? "" : ",") + label;
      say("labels " + joined);
    } else if (verb == "quit") {
      shell.exit(0);
      return;
    }
  }
  shell.exit(0);
}

}  // namespace

int main() {
  // The shell's log lines go to standard output, where the tests read them too.
  korvane::logging::init_logging();
  korvane::desktop::GtkShellConfig config;
  config.context = korvane::webui::generate_context(
      korvane::webui::PageBundle(korvane::webui::test_page_bundle()));
  config.handler = test_commands;
  config.opener = [](std::string_view url) {
    say("opened " + std::string(url));
    return true;
  };
  config.setup = [](korvane::shell::Shell& shell) {
    say("setup " + std::string(shell.exists("main") ? "main" : "none"));
  };
  std::string error;
  auto shell = GtkShell::create(std::move(config), &error);
  if (!shell) {
    std::cerr << error << "\n";
    return 1;
  }
  std::thread(read_commands, std::ref(*shell)).detach();
  return shell->run();
}
