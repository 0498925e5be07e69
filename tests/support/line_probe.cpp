/*
 * Drives a child program over two pipes and sorts its output into whole lines. Both waits work the
 * same way: search the queued lines, take out the first match, otherwise read another chunk and
 * search again until the time is up. They share one queue, so a line passed over by one wait can
 * still be found by a later one of either sort.
 */
#include "support/line_probe.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace korvane::testing {

LineProbe::LineProbe(const std::string& program, const std::vector<std::string>& env)
    : LineProbe(std::vector<std::string>{program}, env) {}

LineProbe::LineProbe(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return;
  // A failure here or above leaves child_ empty, so started() is false.
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return;
  }
  ChildProcess::Options options;
  options.extra_env = env;
  options.stdin_fd = in[0];
  options.stdout_fd = out[1];
  // `argv` needs at least one entry: at(0) throws on an empty list.
  child_ = ChildProcess::start(argv.at(0), argv, options);
  close(in[0]);
  // The parent must drop its copy of the write end, or the end of the program's output would not
  // show.
  close(out[1]);
  in_ = in[1];
  out_ = out[0];
}

LineProbe::~LineProbe() {
  // Runs before child_ is destroyed, so the program's input is already closed by then.
  if (in_ >= 0) close(in_);
  if (out_ >= 0) close(out_);
}

bool LineProbe::send(const std::string& line) {
  const std::string text = line + "\n";
  return write(in_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// The oldest matching line wins, whatever the order of the prefixes. With "a 1", "b 2" and "a 3"
// queued, asking for "b" returns "b 2" and leaves the other two in order.
std::optional<std::string> LineProbe::wait_for_any(const std::vector<std::string>& prefixes,
                                                   std::chrono::milliseconds wait) {
  const auto give_up = std::chrono::steady_clock::now() + wait;
  do {
    for (std::size_t i = 0; i < pending_.size(); ++i) {
      for (const std::string& prefix : prefixes) {
        if (!pending_[i].starts_with(prefix)) continue;
        std::string hit = pending_[i];
        pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
        return hit;
      }
    }
  } while (read_more(give_up));
  return std::nullopt;
}

std::optional<std::string> LineProbe::wait_for_text(const std::vector<std::string>& texts,
                                                    std::chrono::milliseconds wait) {
  const auto give_up = std::chrono::steady_clock::now() + wait;
  do {
    for (std::size_t i = 0; i < pending_.size(); ++i) {
      for (const std::string& text : texts) {
        if (pending_[i].find(text) == std::string::npos) continue;
        std::string hit = pending_[i];
        pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
        return hit;
      }
    }
  } while (read_more(give_up));
  return std::nullopt;
}

// Reads one chunk at most. True means bytes came, not that a line is complete; false means nothing
// was added, so the callers need not search again.
bool LineProbe::read_more(std::chrono::steady_clock::time_point give_up) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      give_up - std::chrono::steady_clock::now());
  if (left.count() <= 0) return false;
  pollfd ready{out_, POLLIN, 0};
  if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
  char buffer[4096];
  const ssize_t n = read(out_, buffer, sizeof buffer);
  if (n <= 0) return false;
  partial_.append(buffer, static_cast<std::size_t>(n));
  // A chunk may hold several lines or a piece of one: "ab\ncd" queues "ab" and keeps "cd" until
  // its line feed comes.
  for (std::size_t end; (end = partial_.find('\n')) != std::string::npos;) {
    pending_.push_back(partial_.substr(0, end));
    partial_.erase(0, end + 1);
  }
  return true;
}

}  // namespace korvane::testing
