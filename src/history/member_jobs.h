#pragma once
// Which actors of a fight count as its members, by class name.

#include <string>
#include <vector>

#include "records/fight_record.h"

namespace korvane::history {

// The job of every actor with a job and a non-zero dbid, in the actors' order.
std::vector<std::string> jobs_of_identified_members(
    const std::vector<records::DetailsActorSummary>& actors);

// The job of every actor with a job whose nickname is empty or holds a character other than
// the digits, '#' and '*' (a name made only of those is a placeholder), in the actors' order.
std::vector<std::string> jobs_of_named_members(
    const std::vector<records::DetailsActorSummary>& actors);

}  // namespace korvane::history
