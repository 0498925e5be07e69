/*
 * Keeps two tables built alike: a list in order of use, freshest at the front, and a map from port
 * pair to list position. Splicing an entry to the front leaves its iterator valid, so the map
 * needs no update, and stale entries gather at the back. An entry must leave both containers
 * together, the map first where the key is read from the list node.
 */
#include "live/capture_streams.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace korvane::live {

// Sorting gives both directions one key: 50000 to 443 and 443 to 50000 both become {443, 50000}.
StreamKey make_stream_key(std::uint16_t a, std::uint16_t b) {
  return {std::min(a, b), std::max(a, b)};
}

StreamState& StreamTable::use(StreamKey key, std::int64_t now_ms,
                              const std::function<StreamState()>& make) {
  const auto idle = [this, now_ms](const Entry& entry) {
    // Widened to 128 bits so that the subtraction cannot overflow, whatever the two time stamps
    // are.
    return static_cast<__int128>(now_ms) - entry.last_ms > limits_.idle_ms;
  };
  auto found = index_.find(key);
  // The stream in use is never dropped here: it goes to the front first.
  if (found != index_.end()) order_.splice(order_.begin(), order_, found->second);
  // Spares the front entry when it is the stream asked for, even if that one is idle or alone
  // exceeds the byte limit.
  const std::size_t kept = found != index_.end() ? 1 : 0;
  while (order_.size() > kept && idle(order_.back())) drop_oldest();
  if (found == index_.end()) {
    while (!order_.empty() && order_.size() >= limits_.streams) drop_oldest();
  }
  while (order_.size() > kept && waiting_bytes() > limits_.waiting_bytes) drop_oldest();
  if (found == index_.end()) {
    // make runs before either container changes, so nothing is left half inserted if it throws.
    order_.push_front(Entry{key, make(), now_ms});
    index_.emplace(key, order_.begin());
  }
  order_.front().last_ms = now_ms;
  return order_.front().state;
}

// Summed afresh on each call, because callers can change the accumulators through the reference
// that use returns.
std::size_t StreamTable::waiting_bytes() const {
  std::size_t total = 0;
  for (const Entry& entry : order_) total += entry.state.accumulator.size();
  return total;
}

void StreamTable::drop_oldest() {
  index_.erase(order_.back().key);
  order_.pop_back();
}

void StreamTable::keep_only(StreamKey key) {
  for (auto it = order_.begin(); it != order_.end();) {
    if (it->key == key) {
      ++it;
    } else {
      index_.erase(it->key);
      it = order_.erase(it);
    }
  }
}

void StreamTable::clear() {
  index_.clear();
  order_.clear();
}

// Packets at 1000, 2000 and 5000 ms count 1, 2, 3, as a gap of exactly 3000 still continues the
// count; one at 8001 starts again at 1.
std::uint32_t PairCounts::note(StreamKey key, std::int64_t now_ms) {
  const auto idle = [now_ms](const PairCount& count) {
    return static_cast<__int128>(now_ms) - count.last_ms > kPairCountGapMs;
  };
  while (!order_.empty() && idle(order_.back().second)) {
    index_.erase(order_.back().first);
    order_.pop_back();
  }
  auto found = index_.find(key);
  if (found == index_.end()) {
    order_.emplace_front(key, PairCount{0, now_ms});
    found = index_.emplace(key, order_.begin()).first;
  } else {
    order_.splice(order_.begin(), order_, found->second);
  }
  // A count that went idle restarts at 1 (usually it was already forgotten above).
  PairCount& count = found->second->second;
  if (idle(count)) count.count = 0;
  // Stops at the maximum instead of wrapping to 0.
  if (count.count < std::numeric_limits<std::uint32_t>::max()) {
    ++count.count;
  }
  count.last_ms = now_ms;
  return count.count;
}

void PairCounts::clear() {
  index_.clear();
  order_.clear();
}

std::optional<PairCount> PairCounts::find(StreamKey key) const {
  auto found = index_.find(key);
  if (found == index_.end()) return std::nullopt;
  return found->second->second;
}

}  // namespace korvane::live
