// kvtool capture --list | --sniff SECONDS [--device NAME]: the capture devices, or one line
// per captured TCP segment with payload ("device<TAB>src -> dst<TAB>payload length").
#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "capture/pcap_capturer.h"
#include "commands.h"
#include "logging/console_output.h"
#include "logging/logger.h"

namespace korvane::kvtool {
namespace {

constexpr std::string_view kUsage =
    "usage: kvtool capture --list\n"
    "       kvtool capture --sniff SECONDS [--device NAME]\n";

struct Options {
  bool list = false;
  std::optional<double> sniff_seconds;
  std::optional<std::string> device;
};

std::optional<double> parse_seconds(std::string_view text) {
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (!(value >= 0 && value <= 86'400)) return std::nullopt;
  return value;
}

int usage_error(std::ostream& err, std::string_view problem) {
  err << "kvtool capture: " << problem << "\n" << kUsage;
  return kExitUsage;
}

// Log lines go to standard error, so that standard output holds only the packets.
void log_to_stderr() {
  logging::ConsoleFilter filter;
  if (const char* directive = std::getenv("KORVANE_LOG")) {
    if (auto parsed = logging::ConsoleFilter::parse(directive)) filter = *parsed;
  }
  logging::add_output(
      std::make_shared<logging::ConsoleOutput>(stderr, filter, logging::console_colour_from_env()));
}

// The capture threads of one sniff: counted while they run, joined at the end, and woken
// from the physical devices' start delay when the sniff ends.
class SniffThreads {
 public:
  void spawn(std::function<void()> body) {
    std::lock_guard lock(mutex_);
    ++active_;
    threads_.emplace_back([this, body = std::move(body)] {
      body();
      --active_;
    });
  }
  void start_delay() {
    std::unique_lock lock(mutex_);
    stop_signal_.wait_for(lock, std::chrono::milliseconds(1'500), [this] { return stopping_; });
  }
  bool any_running() const { return active_.load() > 0; }
  void stop_and_join() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    stop_signal_.notify_all();
    for (;;) {
      std::thread next;
      {
        std::lock_guard lock(mutex_);
        if (threads_.empty()) return;
        next = std::move(threads_.back());
        threads_.pop_back();
      }
      next.join();
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable stop_signal_;
  std::vector<std::thread> threads_;
  std::atomic<int> active_{0};
  bool stopping_ = false;
};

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
  auto running = std::make_shared<std::atomic<bool>>(false);
  auto [sender, receiver] = capture::make_packet_queue();
  SniffThreads threads;

  if (options.device) {
    auto devices = capture::find_capture_devices(*api.value());
    if (!devices.ok()) {
      err << "kvtool capture: " << devices.error() << "\n";
      return kExitFailure;
    }
    const auto& list = devices.value();
    auto found = std::find_if(list.begin(), list.end(), [&](const capture::CaptureDevice& d) {
      return capture::device_label(d) == *options.device || d.name == *options.device;
    });
    if (found == list.end()) {
      err << "kvtool capture: no device named '" << *options.device
          << "' (see kvtool capture --list)\n";
      return kExitFailure;
    }
    running->store(true);
    threads.spawn([api = api.value(), device = *found, sender = sender, running]() mutable {
      capture::capture_device_loop(*api, device.name, capture::device_label(device), sender,
                                   *running);
    });
  } else {
    capture::CaptureHooks hooks{[&api] { return api; },
                                [&threads](const std::string&, std::function<void()> body) {
                                  threads.spawn(std::move(body));
                                },
                                [&threads] { threads.start_delay(); }};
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
    auto packet = receiver.receive_for(
        std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(100)));
    if (packet) {
      print_packet(out, *packet);
    } else if (!threads.any_running()) {
      ended_early = true;
      break;
    }
  }
  running->store(false);
  threads.stop_and_join();
  while (auto packet = receiver.try_receive()) print_packet(out, *packet);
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
  if (options.list == options.sniff_seconds.has_value()) {
    return usage_error(err, "give either --list or --sniff SECONDS");
  }
  if (options.list && options.device) return usage_error(err, "--device goes with --sniff");
  return options.list ? list_devices(out, err) : sniff(options, out, err);
}

}  // namespace korvane::kvtool
