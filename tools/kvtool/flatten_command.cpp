// kvtool flatten FILE: every plain frame of FILE's stream bytes, bundles opened, one upper-case
// hex line per frame.
#include <ostream>
#include <string>

#include "commands.h"
#include "input_file.h"
#include "logging/packet_log.h"
#include "wire/framing.h"

namespace korvane::kvtool {

int flatten_command(Args args, std::ostream& out, std::ostream& err) {
  constexpr std::string_view kUsage = "usage: kvtool flatten FILE\n";
  if (args.size() != 1 || (args[0].size() > 1 && args[0].front() == '-')) {
    err << "kvtool flatten: expected exactly one FILE\n" << kUsage;
    return kExitUsage;
  }
  std::string error;
  const auto bytes = read_input_file(args[0], error);
  if (!bytes) {
    err << "kvtool flatten: cannot read '" << args[0] << "': " << error << "\n";
    return kExitFailure;
  }
  // Written out as it comes: a small input can open into far more frames than fit in memory.
  constexpr std::size_t kFlushBytes = std::size_t{1} << 16;
  std::string text;
  text.reserve(2 * kFlushBytes);
  const auto flush = [&] {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    text.clear();
  };
  wire::FlattenScratch scratch;
  wire::visit_flat_frames(*bytes, 0, true, scratch, [&](wire::ByteView frame) {
    logging::hex_upper(frame, text);
    text += '\n';
    if (text.size() >= kFlushBytes) flush();
  });
  flush();
  return kExitOk;
}

}  // namespace korvane::kvtool
