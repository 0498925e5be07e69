#include "live/capture_streams.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace korvane::live {

StreamKey make_stream_key(std::uint16_t a, std::uint16_t b) {
  return {std::min(a, b), std::max(a, b)};
}

StreamTable::StreamTable(std::size_t bounded_limit) : bounded_limit_(bounded_limit) {}

StreamState& StreamTable::use(StreamKey key, bool bounded,
                              const std::function<StreamState()>& make) {
  if (auto found = index_.find(key); found != index_.end()) {
    order_.splice(order_.begin(), order_, found->second);
    return found->second->second;
  }
  if (bounded) {
    while (!order_.empty() && order_.size() >= bounded_limit_) {
      index_.erase(order_.back().first);
      order_.pop_back();
    }
  }
  order_.emplace_front(key, make());
  index_.emplace(key, order_.begin());
  return order_.front().second;
}

void StreamTable::keep_only(StreamKey key) {
  for (auto it = order_.begin(); it != order_.end();) {
    if (it->first == key) {
      ++it;
    } else {
      index_.erase(it->first);
      it = order_.erase(it);
    }
  }
}

void StreamTable::clear() {
  index_.clear();
  order_.clear();
}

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
