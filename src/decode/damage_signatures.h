#pragma once
// The memory of embedded damage records already taken: signatures in the order they were
// first taken, with a hash index beside the queue so a look-up costs one hash, not a walk.
// A signature is the raw bytes of a record's first 64 bytes; equal bytes are an equal
// signature.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

namespace korvane::decode {

class SeenSignatures {
 public:
  SeenSignatures() = default;
  // The index points into the queue's strings, so a copy must rebuild it.
  SeenSignatures(const SeenSignatures& other);
  SeenSignatures& operator=(const SeenSignatures& other);
  SeenSignatures(SeenSignatures&&) noexcept = default;
  SeenSignatures& operator=(SeenSignatures&&) noexcept = default;

  bool contains(std::span<const std::uint8_t> signature) const;
  // Appends a signature not yet listed; when `limit` or more are held, the oldest one is
  // dropped first.
  void remember(std::span<const std::uint8_t> signature, std::size_t limit);
  std::size_t size() const { return order_.size(); }
  // Oldest first.
  const std::deque<std::string>& entries() const { return order_; }

 private:
  void rebuild_index();

  // deque keeps its elements in place at both ends, so the views below stay valid.
  std::deque<std::string> order_;
  std::unordered_set<std::string_view> index_;
};

}  // namespace korvane::decode
