#pragma once
// What a hit is, beyond its numbers: its hit-type codes, the per-skill counters they feed,
// and its specialisation flags.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>

namespace korvane::store {

// Hit-type codes carried in DamageEvent::hit_flags, each feeding one per-skill counter.
namespace hit_code {
inline constexpr std::uint8_t kBack = 0;
inline constexpr std::uint8_t kCrit = 1;
inline constexpr std::uint8_t kParry = 2;
inline constexpr std::uint8_t kPerfect = 3;
inline constexpr std::uint8_t kDouble = 4;
inline constexpr std::uint8_t kFrontal = 5;
inline constexpr std::uint8_t kPowershard = 8;
inline constexpr std::uint8_t kSmite = 9;
// One past the largest code.
inline constexpr std::size_t kCount = 10;
// The codes that have a counter, one bit each.
inline constexpr std::uint32_t kCounted = 1u << kBack | 1u << kCrit | 1u << kParry |
                                          1u << kPerfect | 1u << kDouble | 1u << kFrontal |
                                          1u << kPowershard | 1u << kSmite;
}  // namespace hit_code

// A skill's hit-type counters, indexed by hit code; a code without a counter stays 0.
using HitCounts = std::array<std::int32_t, hit_code::kCount>;

// Counts one hit in the counters of the codes in `codes` (one bit per code), each counter
// wrapping around. A hit carries few codes: the loop visits only those.
inline void count_hit_codes(HitCounts& counts, std::uint32_t codes) {
  for (std::uint32_t left = codes & hit_code::kCounted; left != 0; left &= left - 1) {
    std::int32_t& count = counts[static_cast<std::size_t>(__builtin_ctz(left))];
    count = static_cast<std::int32_t>(static_cast<std::uint32_t>(count) + 1u);
  }
}

// The specialisation flags 1..5 of a hit or a skill as one bit set, flag n in bit n - 1.
// Written and read as five bools, in flag order.
class SpecFlags {
 public:
  static constexpr std::size_t kCount = 5;

  // A flag that can be set in place.
  class Flag {
   public:
    Flag(SpecFlags& flags, std::size_t index) : flags_(flags), index_(index) {}
    Flag& operator=(bool on) {
      flags_.set(index_, on);
      return *this;
    }
    operator bool() const { return ((flags_.bits() >> index_) & 1u) != 0; }  // NOLINT: a bool

   private:
    SpecFlags& flags_;
    std::size_t index_;
  };

  class Iterator {
   public:
    using value_type = bool;
    using difference_type = std::ptrdiff_t;
    Iterator(std::uint8_t bits, std::size_t index) : bits_(bits), index_(index) {}
    bool operator*() const { return ((bits_ >> index_) & 1u) != 0; }
    Iterator& operator++() {
      ++index_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++index_;
      return before;
    }
    bool operator==(const Iterator& other) const { return index_ == other.index_; }

   private:
    std::uint8_t bits_;
    std::size_t index_;
  };

  constexpr SpecFlags() = default;
  // The flags in order, flag 1 first.
  constexpr SpecFlags(std::initializer_list<bool> flags) {  // NOLINT: reads as a list of flags
    std::size_t index = 0;
    for (bool on : flags) {
      if (index < kCount && on) bits_ = static_cast<std::uint8_t>(bits_ | 1u << index);
      ++index;
    }
  }
  static constexpr SpecFlags from_bits(std::uint8_t bits) {
    SpecFlags flags;
    flags.bits_ = static_cast<std::uint8_t>(bits & ((1u << kCount) - 1));
    return flags;
  }

  constexpr std::uint8_t bits() const { return bits_; }
  constexpr bool any() const { return bits_ != 0; }
  constexpr std::size_t size() const { return kCount; }
  constexpr bool operator[](std::size_t index) const { return ((bits_ >> index) & 1u) != 0; }
  Flag operator[](std::size_t index) { return Flag(*this, index); }
  Flag at(std::size_t index) {
    if (index >= kCount) throw std::out_of_range("no specialisation flag of that number");
    return Flag(*this, index);
  }
  void set(std::size_t index, bool on = true) {
    const auto bit = static_cast<std::uint8_t>(1u << index);
    bits_ = static_cast<std::uint8_t>(on ? bits_ | bit : bits_ & ~bit);
  }
  SpecFlags& operator|=(SpecFlags other) {
    bits_ = static_cast<std::uint8_t>(bits_ | other.bits_);
    return *this;
  }
  Iterator begin() const { return Iterator(bits_, 0); }
  Iterator end() const { return Iterator(bits_, kCount); }

  bool operator==(const SpecFlags&) const = default;
  // Compared with five bools in flag order.
  bool operator==(const std::array<bool, kCount>& flags) const {
    return *this == SpecFlags{flags[0], flags[1], flags[2], flags[3], flags[4]};
  }

 private:
  std::uint8_t bits_ = 0;
};

}  // namespace korvane::store
