/*
 * Keeps one logger per target and passes the events of all of them to one distributing sink.
 * Adding, removing or refreshing an output recomputes the lowest level any output wants and sets
 * it on every logger, so log_event can drop an unwanted event before building its text. Loggers
 * fetched before init_logging stay valid and take on the new level once outputs arrive.
 */
#include "logging/logger.h"

#include <spdlog/sinks/dist_sink.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "logging/console_output.h"
#include "logging/debug_log.h"

namespace korvane::logging {
namespace {

class Subscriber {
 public:
  Subscriber() : outputs_(std::make_shared<spdlog::sinks::dist_sink_mt>()) {}

  // Entries are never erased, so the returned reference outlives the lock.
  spdlog::logger& logger_for(std::string_view target) {
    std::lock_guard lock(mutex_);
    auto it = loggers_.find(target);
    if (it != loggers_.end()) return *it->second;
    auto logger = std::make_shared<spdlog::logger>(std::string(target), outputs_);
    // refresh_locked reached only the loggers that existed then, so a new one starts from the
    // stored level.
    logger->set_level(lowest_level_);
    logger->flush_on(spdlog::level::off);
    auto [inserted, _] = loggers_.emplace(std::string(target), std::move(logger));
    return *inserted->second;
  }

  void add(std::shared_ptr<spdlog::sinks::sink> output) {
    std::lock_guard lock(mutex_);
    registered_.push_back(output);
    outputs_->add_sink(std::move(output));
    refresh_locked();
  }

  void remove(const std::shared_ptr<spdlog::sinks::sink>& output) {
    std::lock_guard lock(mutex_);
    registered_.erase(std::remove(registered_.begin(), registered_.end(), output),
                      registered_.end());
    outputs_->remove_sink(output);
    refresh_locked();
  }

  void refresh() {
    std::lock_guard lock(mutex_);
    refresh_locked();
  }

  bool mark_installed() {
    std::lock_guard lock(mutex_);
    if (installed_) return false;
    installed_ = true;
    return true;
  }

 private:
  // Needs mutex_ held. Outputs wanting warn and debug give debug; with no outputs the level is
  // off.
  void refresh_locked() {
    spdlog::level::level_enum lowest = spdlog::level::off;
    for (const auto& output : registered_) {
      lowest = std::min(lowest, wanted_level(*output));
    }
    lowest_level_ = lowest;
    for (auto& [_, logger] : loggers_) logger->set_level(lowest);
  }

  // Outputs that know their level better than spdlog's single threshold say so.
  static spdlog::level::level_enum wanted_level(const spdlog::sinks::sink& output) {
    // The debug file's answer follows its switch, so the loggers' level is stale after a switch
    // until refresh runs.
    if (auto* debug = dynamic_cast<const DebugFileOutput*>(&output)) {
      return debug->enabled() ? spdlog::level::debug : spdlog::level::off;
    }
    return output.level();
  }

  std::mutex mutex_;
  std::shared_ptr<spdlog::sinks::dist_sink_mt> outputs_;
  std::vector<std::shared_ptr<spdlog::sinks::sink>> registered_;
  std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers_;
  spdlog::level::level_enum lowest_level_ = spdlog::level::off;
  bool installed_ = false;
};

Subscriber& subscriber() {
  // Built on first use, so a caller running during static initialisation also gets a complete
  // instance.
  static Subscriber instance;
  return instance;
}

}  // namespace

spdlog::logger& logger_for(std::string_view target) {
  return subscriber().logger_for(target);
}

void init_logging() {
  init_logging(stdout);
}

void init_logging(std::FILE* console) {
  if (!subscriber().mark_installed()) {
    std::fputs("fatal: the log subscriber was installed twice\n", stderr);
    std::abort();
  }
  ConsoleFilter filter;
  // An unset or unparsable directive leaves the default filter in place.
  if (const char* directive = std::getenv("KORVANE_LOG")) {
    if (auto parsed = ConsoleFilter::parse(directive)) filter = *parsed;
  }
  subscriber().add(std::make_shared<ConsoleOutput>(console, filter, console_colour_from_env()));
  subscriber().add(debug_file_output());
}

void add_output(std::shared_ptr<spdlog::sinks::sink> output) {
  subscriber().add(std::move(output));
}

void remove_output(const std::shared_ptr<spdlog::sinks::sink>& output) {
  subscriber().remove(output);
}

void refresh_logger_levels() {
  subscriber().refresh();
}

void log_event(spdlog::logger& logger, Level level, std::initializer_list<EventField> fields) {
  spdlog::level::level_enum spd_level = to_spdlog(level);
  if (!logger.should_log(spd_level)) return;
  std::string text = collect_event_text(std::span<const EventField>(fields.begin(), fields.size()));
  // The string_view overload takes the text as it is, so braces in a field value are not read as
  // format placeholders.
  logger.log(spd_level, spdlog::string_view_t(text.data(), text.size()));
}

}  // namespace korvane::logging
