// kvtool png WIDTH HEIGHT RGBA_FILE OUT_PNG: encodes raw RGBA pixels (rows top to bottom,
// four bytes per pixel) as a PNG file with the screenshot encoder. A file whose length is not
// WIDTH × HEIGHT × 4 is a usage error.
#include <charconv>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "commands.h"
#include "base/atomic_file.h"
#include "input_file.h"
#include "platform/png_encoder.h"

namespace korvane::kvtool {
namespace {

// The whole argument has to be digits: from_chars takes no plus sign or leading space, a text such
// as "12px" leaves end short of its last character, and a number above 4294967295 comes back as an
// error in ec. Zero is refused here too, so the caller's size arithmetic starts from at least 1 x
// 1.
std::optional<std::uint32_t> parse_dimension(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value == 0) return std::nullopt;
  return value;
}

}  // namespace

int png_command(Args args, std::ostream& out, std::ostream& err) {
  constexpr std::string_view kUsage = "usage: kvtool png WIDTH HEIGHT RGBA_FILE OUT_PNG\n";
  if (args.size() != 4) {
    err << kUsage;
    return kExitUsage;
  }
  const std::optional<std::uint32_t> width = parse_dimension(args[0]);
  const std::optional<std::uint32_t> height = parse_dimension(args[1]);
  if (!width || !height) {
    err << "kvtool png: WIDTH and HEIGHT must be whole numbers from 1 to 4294967295\n";
    return kExitUsage;
  }
  std::string error;
  std::optional<std::vector<std::uint8_t>> pixels = read_input_file(args[2], error);
  if (!pixels) {
    err << "kvtool png: cannot read " << args[2] << ": " << error << "\n";
    return kExitFailure;
  }
  // Two 32-bit lengths times 4 can need more than 64 bits: 2147483648 x 2147483648 x 4 is 2 to the
  // 64th, which would wrap to 0 in 64-bit arithmetic and match an empty file. A 2 x 3 image wants
  // 24 bytes.
  const unsigned __int128 wanted = static_cast<unsigned __int128>(*width) * *height * 4;
  if (pixels->size() != wanted) {
    err << "kvtool png: " << args[2] << " holds " << pixels->size() << " bytes, not " << *width
        << " x " << *height << " x 4\n";
    return kExitUsage;
  }
  auto encoded = platform::encode_png(*width, *height, *pixels);
  // The failure is ruled out first because the std::get below would throw on it.
  if (auto* failure = std::get_if<platform::PngFailure>(&encoded)) {
    err << "kvtool png: " << failure->message << "\n";
    return kExitFailure;
  }
  // A reference into encoded, which has to stay alive until the write is done.
  const auto& png = std::get<platform::PngBytes>(encoded);
  if (auto write_error = base::write_file_atomically(
          std::string(args[3]),
          std::string_view(reinterpret_cast<const char*>(png.data()), png.size()))) {
    err << "kvtool png: cannot write " << args[3] << ": " << *write_error << "\n";
    return kExitFailure;
  }
  out << png.size() << " bytes\n";
  return kExitOk;
}

}  // namespace korvane::kvtool
