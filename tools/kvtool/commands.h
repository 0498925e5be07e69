#pragma once
// kvtool's subcommands. Each takes its arguments (without the subcommand name), writes
// its result to out and its complaints to err, and returns the process exit code.

#include <iosfwd>
#include <span>
#include <string_view>

namespace korvane::kvtool {

using Args = std::span<const std::string_view>;
using CommandFn = int (*)(Args args, std::ostream& out, std::ostream& err);

struct Command {
  std::string_view name;
  CommandFn run;
  std::string_view usage;
};

// Exit codes: 0 success, 1 failure of the work itself, 2 bad usage.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

int frames_command(Args args, std::ostream& out, std::ostream& err);
int flatten_command(Args args, std::ostream& out, std::ostream& err);
int window_command(Args args, std::ostream& out, std::ostream& err);
int capture_command(Args args, std::ostream& out, std::ostream& err);
int history_command(Args args, std::ostream& out, std::ostream& err);
int replay_command(Args args, std::ostream& out, std::ostream& err);
int snapshot_command(Args args, std::ostream& out, std::ostream& err);
int context_command(Args args, std::ostream& out, std::ostream& err);
int details_command(Args args, std::ostream& out, std::ostream& err);
int fights_command(Args args, std::ostream& out, std::ostream& err);
int live_command(Args args, std::ostream& out, std::ostream& err);
int slice_command(Args args, std::ostream& out, std::ostream& err);
int preview_command(Args args, std::ostream& out, std::ostream& err);
int invoke_command(Args args, std::ostream& out, std::ostream& err);
int pages_command(Args args, std::ostream& out, std::ostream& err);
int png_command(Args args, std::ostream& out, std::ostream& err);
int roster_command(Args args, std::ostream& out, std::ostream& err);

}  // namespace korvane::kvtool
