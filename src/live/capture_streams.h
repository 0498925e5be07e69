#pragma once
// The dispatcher's per-connection decoders and its marker counts, keyed by the pair of TCP
// ports alone: both directions of a connection, and connections of other hosts on the same
// two ports, share one entry. Before a lock, traffic of any host may create entries, and after
// it every new client port of the locked server port does, so both tables are bounded, locked
// or not: at most 64 streams, none idle for more than 120 000 ms, and at most 2 MiB waiting in
// their accumulators together (least recently used streams dropped first, never the one in
// use); no count idle for more than 3 000 ms.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <optional>

#include "decode/packet_accumulator.h"
#include "decode/stream_processor.h"

namespace korvane::live {

struct StreamKey {
  std::uint16_t low = 0;
  std::uint16_t high = 0;
  auto operator<=>(const StreamKey&) const = default;
};

StreamKey make_stream_key(std::uint16_t a, std::uint16_t b);

struct StreamState {
  decode::PacketAccumulator accumulator;
  decode::StreamProcessor processor;
};

struct StreamLimits {
  std::size_t streams = 64;
  // As long as the combat port lock lasts without progress: a connection silent for longer
  // is gone (a reconnect comes on a new client port).
  std::int64_t idle_ms = 120'000;
  // What one accumulator may hold; a stream that waits for a frame holds at most
  // decode::kMaxAwaitedFrameLength (16 KiB) of it.
  std::size_t waiting_bytes = decode::kAccumulatorLimit;
};

inline constexpr std::size_t kStreamLimit = StreamLimits{}.streams;

class StreamTable {
 public:
  explicit StreamTable(StreamLimits limits = {}) : limits_(limits) {}

  // The key's stream, made by make when missing, and now the most recently used at now_ms.
  // Before that, the other streams idle for longer than the limit are dropped, and then the
  // least recently used ones while there are too many (a new stream needs room) or they hold
  // more waiting bytes than the limit. The reference stays valid until the stream is removed.
  StreamState& use(StreamKey key, std::int64_t now_ms, const std::function<StreamState()>& make);
  // Drops every stream but the key's.
  void keep_only(StreamKey key);
  void clear();

  std::size_t size() const { return index_.size(); }
  bool contains(StreamKey key) const { return index_.contains(key); }
  // The bytes waiting in every accumulator.
  std::size_t waiting_bytes() const;

 private:
  struct Entry {
    StreamKey key;
    StreamState state;
    std::int64_t last_ms = 0;
  };
  // Drops the least recently used stream.
  void drop_oldest();

  StreamLimits limits_;
  std::list<Entry> order_;  // most recently used first
  std::map<StreamKey, std::list<Entry>::iterator> index_;
};

struct PairCount {
  std::uint32_t count = 0;
  std::int64_t last_ms = 0;
  bool operator==(const PairCount&) const = default;
};

// Marker packets are counted per connection; a gap of more than this restarts the count.
inline constexpr std::int64_t kPairCountGapMs = 3'000;

class PairCounts {
 public:
  // Counts one marker packet of the key at now and returns the key's count. Counts idle
  // for more than the gap are forgotten first: they would restart at 1 anyway.
  std::uint32_t note(StreamKey key, std::int64_t now_ms);
  void clear();

  std::size_t size() const { return index_.size(); }
  std::optional<PairCount> find(StreamKey key) const;

 private:
  using Entry = std::pair<StreamKey, PairCount>;
  std::list<Entry> order_;  // most recently counted first
  std::map<StreamKey, std::list<Entry>::iterator> index_;
};

}  // namespace korvane::live
