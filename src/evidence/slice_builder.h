#pragma once
// Cutting a fight's evidence slice out of captured packets: each stream is re-framed, only
// the allow-listed record kinds are kept (allow-listed records inside other frames are
// rescued), every name is blinded, bundles are rebuilt from what they keep, and every frame
// is stamped with its time relative to the fight start.
//
// Combat records are kept from one minute before the start to 15 s after the end; who-is-who
// records also from up to 31 minutes before the start.

#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include "capture/packet_journal.h"
#include "evidence/evidence_slice.h"

namespace korvane::evidence {

inline constexpr std::int64_t kContextLeadMs = 1'860'000;
inline constexpr std::int64_t kDamageLeadMs = 60'000;
inline constexpr std::int64_t kTrailMs = 15'000;

struct EvidenceSliceError {
  enum class Kind {
    NameSurvivedBlinding,  // count: the name's byte length
    NoAllowlistedPackets,
    TooManyNames,  // count: the names the slice would need
  };
  Kind kind = Kind::NoAllowlistedPackets;
  std::uint64_t count = 0;

  std::string message() const;
  friend bool operator==(const EvidenceSliceError&, const EvidenceSliceError&) = default;
};

using EvidenceSliceResult = std::variant<EvidenceSlice, EvidenceSliceError>;

// packets: oldest first, of any number of streams (told apart by label). names: character
// names to blind, each with its database id (0 when none is known). Pure; any thread.
EvidenceSliceResult build_evidence_slice(std::span<const capture::JournalEntry> packets,
                                         std::int64_t fight_start_ms, std::int64_t fight_end_ms,
                                         const SliceNames& names);

}  // namespace korvane::evidence
