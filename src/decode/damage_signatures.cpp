/*
 * Keeps a bounded list of distinct byte signatures: the queue owns the strings and the hash index
 * only views them, so both must change in step.
 */
#include "decode/damage_signatures.h"

namespace korvane::decode {
namespace {

std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

SeenSignatures::SeenSignatures(const SeenSignatures& other) : order_(other.order_) {
  rebuild_index();
}

SeenSignatures& SeenSignatures::operator=(const SeenSignatures& other) {
  if (this != &other) {
    order_ = other.order_;
    rebuild_index();
  }
  return *this;
}

void SeenSignatures::rebuild_index() {
  index_.clear();
  index_.reserve(order_.size());
  for (const std::string& entry : order_) index_.insert(entry);
}

bool SeenSignatures::contains(std::span<const std::uint8_t> signature) const {
  return index_.find(as_text(signature)) != index_.end();
}

void SeenSignatures::remember(std::span<const std::uint8_t> signature, std::size_t limit) {
  const std::string_view key = as_text(signature);
  if (index_.find(key) != index_.end()) return;
  // With a limit of 0 the empty test prevents popping nothing, and one entry is still kept.
  if (!order_.empty() && order_.size() >= limit) {
    // Erased before the pop, because hashing and comparing read the string that pop_front
    // destroys.
    index_.erase(order_.front());
    order_.pop_front();
  }
  order_.emplace_back(key);
  // Views the queue's copy, since key points into the caller's bytes.
  index_.insert(order_.back());
}

}  // namespace korvane::decode
