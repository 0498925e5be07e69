/*
 * Parses a directive into a default level and a list of prefix rules, then decides for each event
 * whether it may pass. parse sorts the rules once by falling prefix length, and admits relies on
 * that order by stopping at the first match. A level of none means off, for a rule as for the
 * default.
 */
#include "logging/console_filter.h"

#include <algorithm>

namespace korvane::logging {
namespace {

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// "off" is a valid level word in a directive; it is carried as none.
bool parse_directive_level(std::string_view word, std::optional<Level>& out) {
  // The return value says whether the word was valid, out which level it names: "off" gives true
  // with none, an unknown word false with none.
  if (word == "off" || word == "OFF") {
    out.reset();
    return true;
  }
  out = parse_level(word);
  return out.has_value();
}

}  // namespace

ConsoleFilter::ConsoleFilter() : default_level_(Level::Info) {}

std::optional<ConsoleFilter> ConsoleFilter::parse(std::string_view directive) {
  ConsoleFilter filter;
  // Takes away the constructor's Info, so that "a=debug" alone leaves targets outside the rule
  // off.
  filter.default_level_.reset();
  bool any = false;
  while (!directive.empty()) {
    std::size_t comma = directive.find(',');
    std::string_view entry = trim(directive.substr(0, comma));
    directive = comma == std::string_view::npos ? std::string_view{} : directive.substr(comma + 1);
    // Stray commas are tolerated: "info,,a=debug" reads as two entries.
    if (entry.empty()) continue;
    std::size_t eq = entry.find('=');
    if (eq == std::string_view::npos) {
      std::optional<Level> level;
      if (!parse_directive_level(entry, level)) return std::nullopt;
      // A later bare level replaces an earlier one: "info,warn" ends at warn.
      filter.default_level_ = level;
    } else {
      std::string_view target = trim(entry.substr(0, eq));
      std::optional<Level> level;
      if (target.empty() || !parse_directive_level(trim(entry.substr(eq + 1)), level)) {
        return std::nullopt;
      }
      // Repeated targets are all kept, and as the sort is stable the first one written wins.
      filter.rules_.push_back({std::string(target), level});
    }
    any = true;
  }
  if (!any) return std::nullopt;
  // Longest prefix first so the most specific rule decides.
  std::stable_sort(
      filter.rules_.begin(), filter.rules_.end(),
      [](const TargetRule& a, const TargetRule& b) { return a.prefix.size() > b.prefix.size(); });
  return filter;
}

bool ConsoleFilter::admits(Level level, std::string_view target) const {
  for (const TargetRule& rule : rules_) {
    // The matching rule decides alone, without falling back to the default: under "info,a=off" the
    // target "a::b" logs nothing. The prefix is plain text, so "a::cap" also covers "a::capture".
    if (target.starts_with(rule.prefix)) return rule.level && level >= *rule.level;
  }
  return default_level_ && level >= *default_level_;
}

std::optional<Level> ConsoleFilter::lowest_level() const {
  std::optional<Level> lowest = default_level_;
  for (const TargetRule& rule : rules_) {
    // Rules that are off are passed over: "warn,a=debug,b=off" gives debug.
    if (rule.level && (!lowest || *rule.level < *lowest)) lowest = rule.level;
  }
  return lowest;
}

}  // namespace korvane::logging
