/*
 * Builds the application's constant configuration and parses three-part version texts strictly.
 * generate_context fills the product, package, build and window data from the constants, takes the
 * page bundle from its caller and leaves the security settings and the link-click switch at their
 * defaults. The version text is parsed along the way, so a malformed constant ends the program
 * there and does not travel on as an empty version.
 */
#include "webui/app_context.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "webui/window_icon_data.h"

namespace korvane::webui {
namespace {

// A constant that does not parse is a fault of this build, not of any input.
SemanticVersion constant_version(std::string_view text) {
  auto version = parse_semantic_version(text);
  if (!version) {
    std::fputs("the compiled-in version text does not parse\n", stderr);
    std::abort();
  }
  return *version;
}

}  // namespace

// Three rounds each read one number, with a dot demanded before the second and third. "2.0.44"
// gives 2, 0 and 44, while "2.0", "02.0.1" and "2.0.44-rc" give none.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  SemanticVersion version;
  std::uint64_t* parts[] = {&version.major, &version.minor, &version.patch};
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (std::size_t i = 0; i < 3; ++i) {
    if (i > 0) {
      if (p == end || *p != '.') return std::nullopt;
      ++p;
    }
    // Also rules out an empty part, a sign or a space before the number.
    if (p == end || *p < '0' || *p > '9') return std::nullopt;
    // No leading zeros, as semantic versions have none.
    if (*p == '0' && p + 1 != end && p[1] >= '0' && p[1] <= '9') return std::nullopt;
    auto [next, error] = std::from_chars(p, end, *parts[i]);
    // A part too large for 64 bits ends up here as out of range.
    if (error != std::errc()) return std::nullopt;
    p = next;
  }
  // Text left over after the third number, such as a fourth part or a suffix, refuses the whole.
  if (p != end) return std::nullopt;
  return version;
}

shell::WindowSpec main_window_spec() {
  shell::WindowSpec spec;
  spec.label = "main";
  spec.url = "index.html";
  spec.title = std::string(kProductName);
  spec.inner_size = shell::LogicalSize{400, 300};
  spec.resizable = true;
  // Without a system frame and with a transparent background, what the user sees of this window is
  // what the page draws.
  spec.decorations = false;
  spec.transparent = true;
  spec.always_on_top = true;
  spec.visible = true;
  spec.focused = true;
  spec.skip_taskbar = false;
  return spec;
}

AppContext generate_context(PageBundle bundle) {
  AppContext context;
  context.product.name = std::string(kProductName);
  context.product.version_text = std::string(kAppVersion);
  context.product.version = constant_version(kAppVersion);
  context.product.identifier = std::string(kAppIdentifier);
  context.windows.push_back(main_window_spec());
  context.build.page_folder = "web";
  context.build.installer_icons = {"data/icons/hicolor/32x32/apps/korvane-dps-meter.png",
                                   "data/icons/hicolor/128x128/apps/korvane-dps-meter.png",
                                   "data/icons/hicolor/256x256/apps/korvane-dps-meter.png"};
  // Moving the bundle moves its table of views, not the compressed bytes, which must still outlive
  // the returned context.
  context.bundle = std::move(bundle);
  context.package.name = std::string(kProductName);
  // Copied from the product so that the two versions cannot differ.
  context.package.version = context.product.version;
  context.package.description = "Korvane DPS Meter - AION 2 real-time DPS overlay";
  context.package.package_name = "korvane-dps-meter";
  context.package.authors = {"korvane"};
  // At four bytes per pixel, 32 by 32 needs 4096 bytes; a new icon size means changing these
  // numbers together with the data.
  context.default_icon = WindowIcon{32, 32, std::string(window_icon_rgba())};
  return context;
}

}  // namespace korvane::webui
