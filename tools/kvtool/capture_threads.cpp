/*
 * Parses the duration, sets up logging, looks up a device and runs the capture threads for the
 * capturing commands. CaptureThreads passes its own spawn and start_delay to the capturer through
 * hooks. stop_and_join cuts short only the start delay, so a caller must first stop the signal its
 * capture loops watch, or the join waits on them.
 */
#include "capture_threads.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <utility>

#include "logging/console_output.h"
#include "logging/logger.h"

namespace korvane::kvtool {

std::optional<double> parse_seconds(std::string_view text) {
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed, so "1.5s" is rejected although 1.5 was read.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // Written as a negated range so that NaN, which from_chars accepts, fails both comparisons and
  // is rejected.
  if (!(value >= 0 && value <= 86'400)) return std::nullopt;
  return value;
}

void log_to_stderr() {
  logging::ConsoleFilter filter;
  if (const char* directive = std::getenv("KORVANE_LOG")) {
    // A directive that does not parse leaves the default filter in place without a message.
    if (auto parsed = logging::ConsoleFilter::parse(directive)) filter = *parsed;
  }
  logging::add_output(
      std::make_shared<logging::ConsoleOutput>(stderr, filter, logging::console_colour_from_env()));
}

std::optional<capture::CaptureDevice> find_named_device(const capture::PcapApi& api,
                                                        std::string_view name,
                                                        std::string_view command,
                                                        std::ostream& err) {
  auto devices = capture::find_capture_devices(api);
  if (!devices.ok()) {
    err << "kvtool " << command << ": " << devices.error() << "\n";
    return std::nullopt;
  }
  const auto& list = devices.value();
  auto found = std::find_if(list.begin(), list.end(), [&](const capture::CaptureDevice& d) {
    return capture::device_label(d) == name || d.name == name;
  });
  if (found == list.end()) {
    err << "kvtool " << command << ": no device named '" << name
        << "' (see kvtool capture --list)\n";
    return std::nullopt;
  }
  return *found;
}

void CaptureThreads::spawn(std::function<void()> body) {
  std::lock_guard lock(mutex_);
  // Counted before the thread exists, so any_running cannot report false between spawn and the
  // body's first step.
  ++active_;
  threads_.emplace_back([this, body = std::move(body)] {
    body();
    --active_;
  });
}

void CaptureThreads::start_delay() {
  std::unique_lock lock(mutex_);
  // The predicate also covers a stop raised before the wait begins: the call then returns at once.
  stop_signal_.wait_for(lock, std::chrono::milliseconds(1'500), [this] { return stopping_; });
}

void CaptureThreads::stop_and_join() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stop_signal_.notify_all();
  // Joins outside the lock, because a thread being joined may itself need the mutex in spawn or
  // start_delay. Looking again each round picks up threads added meanwhile, and a second call
  // finds none and returns.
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

// The hooks hold a pointer to this object and must not be called after it is gone.
capture::CaptureHooks CaptureThreads::hooks(
    std::function<capture::PcapResult<capture::SharedPcapApi>()> load_library) {
  return {std::move(load_library),
          [this](const std::string&, std::function<void()> body) { spawn(std::move(body)); },
          [this] { start_delay(); }};
}

}  // namespace korvane::kvtool
