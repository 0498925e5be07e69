// kvtool frames [--bundle] FILE: the frame spans of FILE's bytes as one JSON object.
#include <fmt/format.h>

#include <ostream>

#include "commands.h"
#include "input_file.h"
#include "wire/framing.h"

namespace korvane::kvtool {

// Parses the arguments by hand, reads the whole of FILE, splits it one way or the other and builds
// the JSON in memory before writing it in one go.
int frames_command(Args args, std::ostream& out, std::ostream& err) {
  constexpr std::string_view kUsage = "usage: kvtool frames [--bundle] FILE\n";
  bool bundle = false;
  std::optional<std::string_view> path;
  for (std::string_view arg : args) {
    if (arg == "--bundle") {
      // The option may stand before or after FILE, and repeating it changes nothing.
      bundle = true;
    } else if (arg.size() > 1 && arg.front() == '-') {
      err << "kvtool frames: unknown option '" << arg << "'\n" << kUsage;
      return kExitUsage;
    } else if (path) {
      err << "kvtool frames: more than one FILE\n" << kUsage;
      return kExitUsage;
    } else {
      // A lone "-" lands here because the option test needs a second character; read_input_file
      // takes it as standard input.
      path = arg;
    }
  }
  if (!path) {
    err << "kvtool frames: FILE missing\n" << kUsage;
    return kExitUsage;
  }
  std::string error;
  const auto bytes = read_input_file(*path, error);
  if (!bytes) {
    err << "kvtool frames: cannot read '" << *path << "': " << error << "\n";
    return kExitFailure;
  }
  const wire::FrameSplit split =
      bundle ? wire::split_bundle_frames(*bytes) : wire::split_stream_frames(*bytes);
  fmt::memory_buffer json;
  // Doubled braces are fmt's escape for literal ones, so this writes {"spans":[ as it stands.
  fmt::format_to(std::back_inserter(json), "{{\"spans\":[");
  for (std::size_t i = 0; i < split.spans.size(); ++i) {
    const wire::FrameSpan& span = split.spans[i];
    // The separator goes before each span but the first: two spans give {...},{...} and none
    // leaves an empty array.
    fmt::format_to(std::back_inserter(json),
                   "{}{{\"start\":{},\"end\":{},\"headerLength\":{},\"bundle\":{}}}",
                   i == 0 ? "" : ",", span.start, span.end, span.header_length, span.is_bundle);
  }
  fmt::format_to(std::back_inserter(json), "],\"consumed\":{}}}\n", split.consumed);
  out.write(json.data(), static_cast<std::streamsize>(json.size()));
  return kExitOk;
}

}  // namespace korvane::kvtool
