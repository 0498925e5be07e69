/*
 * Pins the values the program starts with: one overlay window, the product and package data, the
 * security settings, the icon and the page bundle, all taken from a context generated over the
 * test pages. The version parser is checked separately, with texts it must take and texts it must
 * refuse. The expected values are written out here, so a deliberate change to the configuration
 * has to be made in this test as well.
 */
#include "webui/app_context.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/test_pages.h"

namespace korvane::webui {
namespace {

TEST(AppContext, ConfiguresExactlyTheOverlayWindow) {
  const AppContext context = generate_context(PageBundle(test_page_bundle()));
  // Must hold before front() is used, which is undefined on an empty list.
  ASSERT_EQ(context.windows.size(), 1u);
  const shell::WindowSpec& main = context.windows.front();
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.title, "Korvane DPS Meter");
  ASSERT_TRUE(main.inner_size.has_value());
  EXPECT_EQ(*main.inner_size, (shell::LogicalSize{400, 300}));
  EXPECT_FALSE(main.min_size.has_value());
  EXPECT_FALSE(main.position.has_value());
  EXPECT_FALSE(main.center);
  EXPECT_TRUE(main.resizable);
  EXPECT_FALSE(main.decorations);
  EXPECT_TRUE(main.transparent);
  EXPECT_TRUE(main.always_on_top);
  EXPECT_TRUE(main.visible);
  EXPECT_TRUE(main.focused);
  EXPECT_FALSE(main.skip_taskbar);
  EXPECT_TRUE(main.init_scripts.empty());
  EXPECT_FALSE(main.background_color.has_value());
}

TEST(AppContext, CarriesTheProductPackageIconAndTheBundleUnchanged) {
  const PageBundle bundle(test_page_bundle());
  const AppContext context = generate_context(bundle);
  EXPECT_EQ(context.product.name, "Korvane DPS Meter");
  // The version is kept as text and as numbers, and again in the package; a version change has to
  // reach all of them.
  EXPECT_EQ(context.product.version_text, "2.0.44");
  EXPECT_EQ(context.product.version, (SemanticVersion{2, 0, 44}));
  EXPECT_EQ(context.product.identifier, "com.korvane.dps-meter");
  EXPECT_EQ(context.package.name, "Korvane DPS Meter");
  EXPECT_EQ(context.package.version, (SemanticVersion{2, 0, 44}));
  EXPECT_EQ(context.package.description, "Korvane DPS Meter - AION 2 real-time DPS overlay");
  EXPECT_EQ(context.package.package_name, "korvane-dps-meter");
  EXPECT_EQ(context.package.authors.size(), 1u);
  EXPECT_FALSE(context.security.content_security_policy.has_value());
  EXPECT_FALSE(context.security.asset_protocol);
  EXPECT_TRUE(context.link_click_opening);

  EXPECT_EQ(context.default_icon.width, 32u);
  EXPECT_EQ(context.default_icon.height, 32u);
  // 32 * 32 pixels of 4 bytes make 4096. The alpha reads below index into this, so a wrong size
  // must stop the test first.
  ASSERT_EQ(context.default_icon.rgba.size(), 4096u);
  // Our artwork: transparent corners, an opaque middle.
  EXPECT_EQ(static_cast<unsigned char>(context.default_icon.rgba[3]), 0u);
  // Pixel (16, 16) starts at byte (16 * 32 + 16) * 4 = 2112, and its alpha is byte 2115. The cast
  // keeps 255 from reading as -1 where the stored bytes are signed.
  EXPECT_EQ(static_cast<unsigned char>(context.default_icon.rgba[(16 * 32 + 16) * 4 + 3]), 255u);

  EXPECT_EQ(context.bundle.paths(), bundle.paths());
  for (const std::string& path : bundle.paths()) {
    EXPECT_EQ(context.bundle.bytes(path), bundle.bytes(path)) << path;
  }
}

TEST(SemanticVersion, ParsesPlainTriplesOnly) {
  struct Case {
    std::string text;
    std::optional<SemanticVersion> version;
  };
  // Leading zeros are refused ("044") while a lone 0 is fine. The last text has twenty digits,
  // more than 64 bits hold, and must be refused rather than wrapped.
  const std::vector<Case> cases = {
      {"2.0.44", SemanticVersion{2, 0, 44}},
      {"0.0.0", SemanticVersion{0, 0, 0}},
      {"10.20.30", SemanticVersion{10, 20, 30}},
      {"2.0", std::nullopt},
      {"2.0.44.1", std::nullopt},
      {"2.0.044", std::nullopt},
      {"v2.0.44", std::nullopt},
      {"2.0.44-beta", std::nullopt},
      {"2..44", std::nullopt},
      {"", std::nullopt},
      {"99999999999999999999.0.0", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_semantic_version(c.text), c.version) << c.text;
}

}  // namespace
}  // namespace korvane::webui
