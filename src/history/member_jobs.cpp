#include "history/member_jobs.h"

#include <algorithm>

namespace korvane::history {
namespace {

// Every byte outside "0-9#*" belongs to a character outside that set (multi-byte characters
// consist only of bytes of 0x80 and up), so the test can work on bytes.
bool is_placeholder_byte(char c) {
  return (c >= '0' && c <= '9') || c == '#' || c == '*';
}

bool looks_named(const std::string& nickname) {
  return nickname.empty() || !std::all_of(nickname.begin(), nickname.end(), is_placeholder_byte);
}

}  // namespace

std::vector<std::string> jobs_of_identified_members(
    const std::vector<records::DetailsActorSummary>& actors) {
  std::vector<std::string> jobs;
  for (const records::DetailsActorSummary& actor : actors) {
    if (!actor.job.empty() && actor.dbid != 0) jobs.push_back(actor.job);
  }
  return jobs;
}

std::vector<std::string> jobs_of_named_members(
    const std::vector<records::DetailsActorSummary>& actors) {
  std::vector<std::string> jobs;
  for (const records::DetailsActorSummary& actor : actors) {
    if (!actor.job.empty() && looks_named(actor.nickname)) jobs.push_back(actor.job);
  }
  return jobs;
}

}  // namespace korvane::history
