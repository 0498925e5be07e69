#pragma once
// The application's compiled-in configuration: product and package data, the one configured
// window ("main"), the security settings, the page bundle and the window icon. Built once by
// generate_context and read only afterwards. What pages may ask of the shell itself is the
// shell's page command table (webui/page_commands.h).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/window_spec.h"
#include "webui/page_bundle.h"

namespace korvane::webui {

inline constexpr std::string_view kProductName = "Korvane DPS Meter";
inline constexpr std::string_view kAppVersion = "2.0.44";
inline constexpr std::string_view kAppIdentifier = "com.korvane.dps-meter";

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  bool operator==(const SemanticVersion&) const = default;
};

// "MAJOR.MINOR.PATCH" with plain decimal parts; none for anything else.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

struct ProductInfo {
  std::string name;
  std::string version_text;
  SemanticVersion version;
  std::string identifier;
};

struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::string description;
  std::string package_name;
  std::vector<std::string> authors;
};

struct SecuritySettings {
  // No content security policy is sent or inserted into the pages.
  std::optional<std::string> content_security_policy;
  // The page-side interface is published as a global object.
  bool global_page_interface = true;
  // No local-file asset protocol: pages load only what the bundle holds, or the network.
  bool asset_protocol = false;
};

struct BuildInfo {
  std::string page_folder;  // where the bundle was taken from at build time
  std::vector<std::string> installer_icons;
};

// The window icon: straight RGBA, rows top to bottom.
struct WindowIcon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string rgba;
};

struct AppContext {
  ProductInfo product;
  std::vector<shell::WindowSpec> windows;
  SecuritySettings security;
  BuildInfo build;
  PageBundle bundle;
  WindowIcon default_icon;
  PackageInfo package;
  // The opener's link-click script goes into every page.
  bool link_click_opening = true;
};

// The overlay window "main" as the configuration describes it.
shell::WindowSpec main_window_spec();

// Takes the bundle over; everything else is constant.
AppContext generate_context(PageBundle bundle);

}  // namespace korvane::webui
