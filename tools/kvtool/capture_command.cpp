// kvtool capture --list | --sniff SECONDS [--device NAME]: the capture devices, or one line
// per captured TCP segment with payload ("device<TAB>src -> dst<TAB>payload length").
#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "capture/pcap_capturer.h"
#include "capture_threads.h"
#include "commands.h"
#include "platform/stop_signal.h"

namespace korvane::kvtool {
namespace {

constexpr std::string_view kUsage =
    "usage: kvtool capture --list\n"
    "       kvtool capture --sniff SECONDS [--device NAME]\n";

// By the time a command runs, exactly one of list and sniff_seconds is set, and device is set only
// along with sniff_seconds. capture_command enforces this, and sniff relies on it when it
// dereferences sniff_seconds unchecked.
struct Options {
  bool list = false;
  std::optional<double> sniff_seconds;
  std::optional<std::string> device;
};

int usage_error(std::ostream& err, std::string_view problem) {
  err << "kvtool capture: " << problem << "\n" << kUsage;
  return kExitUsage;
}

// Flushes after each line so that a reader on a pipe sees a segment when it is printed, not when a
// buffer fills.
void print_packet(std::ostream& out, const capture::CapturedPacket& packet) {
  out << packet.device.value_or("?") << '\t' << packet.src_ip << ':' << packet.src_port << " -> "
      << packet.dst_ip << ':' << packet.dst_port << '\t' << packet.payload.size() << '\n';
  out.flush();
}

int list_devices(std::ostream& out, std::ostream& err) {
  auto names = capture::list_capture_device_names();
  if (!names.ok()) {
    err << "kvtool capture: " << names.error() << "\n";
    return kExitFailure;
  }
  for (const std::string& name : names.value()) out << name << "\n";
  return kExitOk;
}

int sniff(const Options& options, std::ostream& out, std::ostream& err) {
  log_to_stderr();
  auto api = capture::load_wpcap();
  if (!api.ok()) {
    err << "kvtool capture: " << api.error() << "\n";
    return kExitFailure;
  }
  auto running = std::make_shared<platform::StopSignal>();
  auto [sender, receiver] = capture::make_packet_queue();
  // Declared after the library, signal and queue, so it is destroyed first: its destructor joins
  // the threads while everything they use still exists.
  CaptureThreads threads;

  if (options.device) {
    auto found = find_named_device(*api.value(), *options.device, "capture", err);
    if (!found) return kExitFailure;
    // This path does not go through start_capture, so it starts the signal itself, before the
    // thread that is handed it exists.
    running->start();
    threads.spawn([api = api.value(), device = *found, sender = sender, running]() mutable {
      capture::capture_device_loop(*api, device.name, capture::device_label(device), sender,
                                   *running);
    });
  } else {
    // Returns the library loaded above, so a load failure has already been reported before any
    // thread is started.
    const capture::CaptureHooks hooks = threads.hooks([&api] { return api; });
    capture::start_capture(running, sender, hooks);
  }
  // Only the capture threads hold senders now, so the queue closes when they all end.
  { capture::PacketSender dropped = std::move(sender); }

  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(*options.sniff_seconds));
  bool ended_early = false;
  while (std::chrono::steady_clock::now() < deadline) {
    const auto left = deadline - std::chrono::steady_clock::now();
    // Waits at most 100 ms at a time, so the end of all threads is noticed soon even with an hour
    // left. With SECONDS 0 the loop body does not run.
    auto packet = receiver.receive_for(
        std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(100)));
    if (packet) {
      print_packet(out, *packet);
    } else if (!threads.any_running()) {
      ended_early = true;
      break;
    }
  }
  // The order matters: stop tells the loops to end, the join waits for them, and only then can the
  // drain below print everything they queued.
  running->stop();
  threads.stop_and_join();
  while (auto packet = receiver.try_receive()) print_packet(out, *packet);
  // Failure is returned even if packets were printed, since the requested time was not covered.
  if (ended_early) {
    err << "kvtool capture: capture ended on every device\n";
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace

int capture_command(Args args, std::ostream& out, std::ostream& err) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--list") {
      options.list = true;
    } else if (arg == "--sniff") {
      // The next argument is taken as the value whatever it looks like, so "--device --list" names
      // a device "--list". A repeated option replaces the earlier value.
      if (i + 1 >= args.size()) return usage_error(err, "--sniff needs SECONDS");
      options.sniff_seconds = parse_seconds(args[++i]);
      if (!options.sniff_seconds) {
        return usage_error(
            err, "SECONDS must be a number from 0 to 86400, not '" + std::string(args[i]) + "'");
      }
    } else if (arg == "--device") {
      if (i + 1 >= args.size()) return usage_error(err, "--device needs NAME");
      options.device = std::string(args[++i]);
    } else {
      return usage_error(err, "unknown argument '" + std::string(arg) + "'");
    }
  }
  // Equal means both or neither were given. "--sniff 0" counts as given, because has_value tests
  // presence and not the number.
  if (options.list == options.sniff_seconds.has_value()) {
    return usage_error(err, "give either --list or --sniff SECONDS");
  }
  if (options.list && options.device) return usage_error(err, "--device goes with --sniff");
  return options.list ? list_devices(out, err) : sniff(options, out, err);
}

}  // namespace korvane::kvtool
