#pragma once
// Keeps the store's supporter roster current: the local override while it is valid (looked
// at again every 15 s), otherwise the published roster, fetched again 6 hours after a success
// and 15 s after a failure. The turn is separate from the waiting, so the runtime's timer (or
// a test) decides how a pause passes.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "supporters/supporter_roster.h"

namespace korvane::supporters {

inline constexpr std::chrono::seconds kRosterRefreshPeriod{21'600};
inline constexpr std::chrono::seconds kRosterRetryPause{15};
// A published roster larger than this is refused; the transfer is cut off as it passes it.
inline constexpr std::size_t kMaxRosterBodyBytes = 8'388'608;
inline constexpr std::string_view kPublishedRosterPath = "/patrons-v1.bin";

struct RosterResponse {
  std::uint16_t status = 0;
  std::string body;
};
struct RosterFetchFailure {
  std::string message;  // no connection, time-out, body cut off at the limit, ...
};
using RosterFetchResult = std::variant<RosterResponse, RosterFetchFailure>;
// One GET of the published roster. The body must not be read past max_body_bytes: a longer
// one is a failure.
using RosterFetch = std::function<RosterFetchResult(std::size_t max_body_bytes)>;

struct RosterRefreshSources {
  std::filesystem::path data_folder;  // where the override file lives
  // Empty when this build has no published roster address: every fetch then counts as
  // failed and no request is made.
  RosterFetch fetch;
  // Replaces the store's roster (set_supporter_roster).
  std::function<void(SupporterRoster)> install;
};

class RosterRefresh {
 public:
  explicit RosterRefresh(RosterRefreshSources sources);

  // One turn; returns the pause before the next one.
  std::chrono::seconds run_turn();

 private:
  RosterRefreshSources sources_;
  bool override_in_use_ = false;
  bool told_no_address_ = false;
};

// Runs turns until `pause` returns false; `pause` waits the given time (or is told to stop).
void run_roster_refresh(RosterRefresh& refresh,
                        const std::function<bool(std::chrono::seconds)>& pause);

// The published roster's address: the content server's origin of this build followed by
// "/patrons-v1.bin"; none when the build sets no origin.
std::optional<std::string> published_roster_url();

}  // namespace korvane::supporters
