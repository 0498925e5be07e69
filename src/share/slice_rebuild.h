#pragma once
// Rebuilding a fight's evidence slice from the raw packet logs, for a fight without a stored
// slice and for the share preview: the logs that reach into the fight's window are replayed
// in time order through a fresh store (so it learns the names and the roster's character
// ids), then the slice is cut from the same packets. The live store, calculator and journal
// are never touched; nothing is written.

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "evidence/evidence_slice.h"
#include "records/fight_record.h"

namespace korvane::share {

inline constexpr std::string_view kNoCaptureCoversFight =
    "No packet capture covers this fight. Packet logging is off by default \u2014              "
    "turn it on in Settings \u2192 Diagnostics and fight again, then preview.";

struct RebuiltSlice {
  std::vector<std::uint8_t> bytes;  // KVRX, uncompressed, every name id 0
  evidence::EvidenceSlice slice;
  std::vector<std::string> sources;  // the logs used, newest first
};

// logs as packet_logs_newest_first gives them. Runs on the calling thread, under its replay
// clock (put back as it was when this returns). The error is a log's read error, the text
// above when no log covers the fight, or the slice builder's.
std::variant<RebuiltSlice, std::string> replay_fight_slice(
    const records::FightRecord& record, const std::vector<std::filesystem::path>& logs);

}  // namespace korvane::share
