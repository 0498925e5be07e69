/*
 * Derives ping samples from the packets of one connection. track_ping notes the time of each
 * client request and hands each server stamp to handle_stamp, which estimates the ping from the
 * monotonic counter and from the offset between request times and stamps. Two successive stamps
 * with nearly the same offset teach that offset, while repeated disagreement turns the counter
 * estimate off. An accepted value becomes the latest ping and a history entry. The clocks are
 * called with the mutex held, so they must not call back into the tracker.
 */
#include "capture/ping_tracker.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "logging/logger.h"
#include "wire/byte_cursor.h"

namespace korvane::capture {
namespace {

using Wide = __int128;

// Serves both as the greatest age of a request paired with a stamp and as the largest ping
// accepted.
constexpr std::int64_t kRequestWindowMs = 9'999;
constexpr std::int64_t kOffsetToleranceMs = 15;
constexpr std::int64_t kAgreementMs = 25;
constexpr std::int64_t kCounterStampBase = 16'777'216'000;
// Milliseconds from 0001-01-01 to 1970-01-01.
constexpr std::int64_t kEpochFromYearOneMs = 62'135'596'800'000;

constexpr std::uint8_t kRequestMarkA[] = {0x05, 0x23, 0x0C, 0x0F};
constexpr std::uint8_t kRequestMarkB[] = {0x05, 0x23, 0x0D, 0x10};
constexpr std::uint8_t kStampMark[] = {0x03, 0x36, 0x00, 0x00};

// Zero is refused too, so a reply captured in the same millisecond as its request gives no
// estimate.
bool plausible(Wide ms) {
  return ms >= 1 && ms <= kRequestWindowMs;
}

// The difference is taken in 128 bits, since offsets derive from raw 64-bit stamps and could
// overflow a 64-bit subtraction.
bool within(Wide a, Wide b, std::int64_t tolerance) {
  const Wide d = a - b;
  return d >= -tolerance && d <= tolerance;
}

bool fits_int64(Wide value) {
  return value >= std::numeric_limits<std::int64_t>::min() &&
         value <= std::numeric_limits<std::int64_t>::max();
}

bool contains(std::span<const std::uint8_t> haystack, std::span<const std::uint8_t> needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
         haystack.end();
}

// The payload is a whole number of game frames and one of them has length value 15 or 16.
bool frames_hold_a_request(std::span<const std::uint8_t> payload) {
  const std::size_t end = payload.size();
  if (end == 0) return false;
  bool request_length = false;
  std::size_t start = 0;
  while (start != end) {
    const std::optional<std::uint32_t> value = wire::ByteCursor(payload, start).varint();
    if (!value) return false;
    // Values from 2^31 up turn negative here and fail the minimum test below.
    const auto length = static_cast<std::int32_t>(*value);
    if (length < 4) return false;
    if (length == 15 || length == 16) request_length = true;
    // The length value is 3 more than the bytes the frame takes: 15 advances by 12, and 4 is the
    // least that advances at all.
    const std::size_t advance = static_cast<std::size_t>(length) - 3;
    // Keeps start from passing end, which the loop's != test depends on.
    if (advance > end - start) return false;
    start += advance;
  }
  return request_length;
}

spdlog::logger& ping_log() {
  static auto& log = logging::logger_for(kPingTrackerTarget);
  return log;
}

std::int64_t wall_clock_ms() {
  return static_cast<std::int64_t>(capture::unix_time_ms());
}

}  // namespace

PerfSample perf_clock_sample() {
  // The counter is read right before the wall clock so that both describe nearly the same instant;
  // handle_stamp combines them on that basis.
  const auto since_start = std::chrono::steady_clock::now().time_since_epoch();
  return {std::chrono::duration_cast<std::chrono::milliseconds>(since_start).count(),
          wall_clock_ms()};
}

std::vector<std::int64_t> recent_request_offsets(const std::deque<std::int64_t>& requests,
                                                 std::int64_t t, std::int64_t m) {
  std::vector<std::int64_t> offsets;
  for (std::int64_t r : requests) {
    const Wide age = Wide{t} - r;
    const Wide offset = Wide{r} - m;
    // A request later than t has a negative age and is skipped. An extreme stamp can push the
    // offset out of the 64-bit range, and such an offset is dropped before the cast.
    if (age >= 0 && age <= kRequestWindowMs && fits_int64(offset)) {
      offsets.push_back(static_cast<std::int64_t>(offset));
    }
  }
  return offsets;
}

bool is_ping_request(std::span<const std::uint8_t> payload) {
  // Either mark counts at any position in the payload; the frame walk runs only when neither is
  // found.
  if (contains(payload, kRequestMarkA) || contains(payload, kRequestMarkB)) return true;
  return frames_hold_a_request(payload);
}

PingTracker::PingTracker() : PingTracker(perf_clock_sample, wall_clock_ms) {}

PingTracker::PingTracker(PerfClock perf_clock, WallClock wall_clock)
    : perf_clock_(std::move(perf_clock)), wall_clock_(std::move(wall_clock)) {}

void PingTracker::track_ping(const capture::CapturedPacket& packet, std::uint16_t combat_port) {
  const auto t = static_cast<std::int64_t>(packet.timestamp_ms);
  const std::span<const std::uint8_t> payload(packet.payload);
  // Everything that is not client to server is scanned for stamps, including a packet with the
  // combat port on both sides.
  if (packet.dst_port == combat_port && packet.src_port != combat_port) {
    if (is_ping_request(payload)) note_request(t);
    return;
  }
  if (payload.size() < 12) return;
  std::size_t i = 0;
  while (i + 12 <= payload.size()) {
    if (std::equal(std::begin(kStampMark), std::end(kStampMark), payload.begin() + i)) {
      // The loop condition guarantees the 8 bytes behind the mark, so the read can be
      // dereferenced. Skipping all 12 bytes keeps the stamp's own bytes from being taken for
      // another mark.
      handle_stamp(t, static_cast<std::int64_t>(*wire::ByteCursor(payload, i + 4).le64()));
      i += 12;
    } else {
      ++i;
    }
  }
}

void PingTracker::note_request(std::int64_t time_ms) {
  std::lock_guard lock(mutex_);
  requests_.push_back(time_ms);
  // Drops requests from the front once they are more than 9,999 ms older than the new one. This
  // runs only when a request arrives, so handle_stamp applies the window again for its own time.
  while (!requests_.empty() && Wide{time_ms} - requests_.front() > kRequestWindowMs) {
    requests_.pop_front();
  }
}

// Turns one stamp m, captured at t, into at most one sample. The counter estimate wins when it
// stands alone or agrees with the request estimate, and the request estimate wins when they
// differ. With neither, the stamp is tried as an absolute time and then with the learned offset.
void PingTracker::handle_stamp(std::int64_t t, std::int64_t m) {
  // Messages are written once the mutex is released.
  std::vector<std::pair<logging::Level, std::string>> messages;
  {
    std::lock_guard lock(mutex_);

    std::optional<Wide> by_counter;
    if (!perf_disabled_ && perf_clock_) {
      const PerfSample sample = perf_clock_();
      const Wide v = Wide{m} - kCounterStampBase;
      if (fits_int64(v) && v >= 0 && v <= sample.counter_ms) {
        // The counter is sampled after the capture, so the delay since then is taken off. With a
        // counter of 50,000, v = 49,900 and a wall clock 60 ms past t, the estimate is 100 - 60 =
        // 40 ms.
        const Wide estimate = (sample.counter_ms - v) - (Wide{sample.wall_ms} - t);
        if (plausible(estimate)) by_counter = estimate;
      }
    }

    const std::vector<std::int64_t> candidates = recent_request_offsets(requests_, t, m);
    const auto matches_previous = [&](std::int64_t c) {
      return std::any_of(previous_offsets_.begin(), previous_offsets_.end(),
                         [c](std::int64_t p) { return within(p, c, kOffsetToleranceMs); });
    };
    std::optional<std::int64_t> chosen;
    if (candidates.size() == 1) {
      const std::int64_t c = candidates.front();
      // A lone candidate is used for this stamp even when unconfirmed. It is kept as the offset
      // only if it lies within 15 ms of the current one or of a candidate from the preceding
      // stamp: 60,000 followed by 60,010 is learned, 60,000 followed by 60,020 is not.
      chosen = c;
      if (offset_ && within(c, *offset_, kOffsetToleranceMs)) {
        offset_ = c;
      } else if (matches_previous(c)) {
        messages.emplace_back(logging::Level::Info,
                              fmt::format("Ping clock offset learned: {}ms", c));
        offset_ = c;
      } else {
        if (offset_) {
          messages.emplace_back(logging::Level::Info,
                                "Ping clock offset no longer matches its requests; relearning");
        }
        offset_.reset();
      }
    } else if (candidates.size() > 1) {
      // With several requests pending, the oldest candidate near the learned offset wins, then the
      // oldest near a previous candidate. If none fits, nothing is chosen and the learned offset
      // stays.
      if (offset_) {
        for (std::int64_t c : candidates) {
          if (within(c, *offset_, kOffsetToleranceMs)) {
            chosen = c;
            offset_ = c;
            break;
          }
        }
      }
      if (!chosen) {
        for (std::int64_t c : candidates) {
          if (matches_previous(c)) {
            chosen = c;
            messages.emplace_back(logging::Level::Info,
                                  fmt::format("Ping clock offset learned: {}ms", c));
            offset_ = c;
            break;
          }
        }
      }
    }
    // Must follow the matching above, which compares with the preceding stamp. An empty list
    // replaces the old one too, so only consecutive stamps can confirm each other.
    previous_offsets_ = candidates;

    std::optional<Wide> by_request;
    if (chosen) {
      // As the chosen offset is r - m, this comes down to t - r, the age of the request: 1,050 -
      // 1,000 gives 50 ms.
      const Wide estimate = Wide{t} - (Wide{m} + *chosen);
      if (plausible(estimate)) by_request = estimate;
    }

    std::optional<Wide> sample;
    if (by_counter && by_request) {
      const Wide difference = *by_counter - *by_request;
      if (difference >= -kAgreementMs && difference <= kAgreementMs) {
        perf_mismatches_ = 0;
        sample = by_counter;
      } else {
        if (perf_mismatches_ < 255) ++perf_mismatches_;
        // One mismatch is tolerated; a second without an agreement in between turns the counter
        // off. Stamps that lack either estimate leave the count alone.
        if (perf_mismatches_ >= 2 && !perf_disabled_) {
          perf_disabled_ = true;
          messages.emplace_back(
              logging::Level::Warn,
              fmt::format("Ping: the performance counter disagrees with request timing ({} ms "
                          "vs {} ms); timing requests instead",
                          static_cast<std::int64_t>(*by_counter),
                          static_cast<std::int64_t>(*by_request)));
        }
        sample = by_request;
      }
    } else if (by_counter) {
      sample = by_counter;
    } else if (by_request) {
      sample = by_request;
    } else {
      // The stamp read as the server's own clock in ms since 0001-01-01.
      const Wide since_year_one = (Wide{t} + kEpochFromYearOneMs) - m;
      if (plausible(since_year_one)) {
        sample = since_year_one;
      } else if (offset_) {
        const Wide learned = Wide{t} - (Wide{m} + *offset_);
        if (plausible(learned)) sample = learned;
      }
    }

    if (sample) {
      // The value has passed plausible, so it lies in 1 to 9,999 and the cast loses nothing.
      const auto ping = static_cast<std::uint32_t>(*sample);
      latest_ping_ = ping;
      history_.push_back({wall_clock_(), ping});
      if (history_.size() > kPingHistoryLimit) history_.pop_front();
    }
  }
  for (const auto& [level, text] : messages) {
    if (level == logging::Level::Warn) {
      ping_log().warn("{}", text);
    } else {
      ping_log().info("{}", text);
    }
  }
}

void PingTracker::reset_ping_state() {
  std::lock_guard lock(mutex_);
  latest_ping_.reset();
  offset_.reset();
  history_.clear();
  requests_.clear();
  // With the previous candidates gone as well, two new stamps must agree before an offset is
  // learned again.
  previous_offsets_.clear();
}

std::optional<std::uint32_t> PingTracker::latest_ping() const {
  std::lock_guard lock(mutex_);
  return latest_ping_;
}

// Returns a copy, oldest first, that the caller can read without the lock.
std::vector<PingSample> PingTracker::history() const {
  std::lock_guard lock(mutex_);
  return {history_.begin(), history_.end()};
}

std::optional<std::int64_t> PingTracker::offset() const {
  std::lock_guard lock(mutex_);
  return offset_;
}

// Once true it stays true for the tracker's lifetime, even across reset_ping_state.
bool PingTracker::perf_disabled() const {
  std::lock_guard lock(mutex_);
  return perf_disabled_;
}

}  // namespace korvane::capture
