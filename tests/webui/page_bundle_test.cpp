#include "webui/page_bundle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "support/temp_dir.h"
#include "support/test_pages.h"

namespace korvane::webui {
namespace {

// The build compresses tests/data/shell_page into the test bundle with the same tool and CMake
// function as the program's bundle: every file comes back byte for byte under its own path.
TEST(PageBundle, BuiltBundleHoldsEveryFileUnderItsPath) {
  const PageBundle bundle(test_page_bundle());
  const std::filesystem::path root = std::filesystem::path(KV_TEST_DATA_DIR) / "shell_page";
  std::set<std::string> on_disk;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const std::string path = "/" + std::filesystem::relative(entry.path(), root).generic_string();
    on_disk.insert(path);
    auto bytes = bundle.bytes(path);
    ASSERT_TRUE(bytes.has_value()) << path;
    EXPECT_EQ(*bytes, testing::read_file(entry.path())) << path;
  }
  const auto paths = bundle.paths();
  EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()), on_disk);
  EXPECT_TRUE(on_disk.count("/assets/검성.png"));
  EXPECT_TRUE(on_disk.count("/src/assets/검성.png"));
  EXPECT_FALSE(bundle.bytes("/assets/missing.png").has_value());
  EXPECT_FALSE(bundle.bytes("assets/검성.png").has_value());  // paths keep their "/"
}

// Files with the same bytes share one stored stream.
TEST(PageBundle, BuiltBundleStoresEqualFilesOnce) {
  const auto entries = test_page_bundle();
  const BundleEntry* first = nullptr;
  const BundleEntry* second = nullptr;
  for (const BundleEntry& entry : entries) {
    if (entry.path == "/assets/검성.png") first = &entry;
    if (entry.path == "/src/assets/검성.png") second = &entry;
  }
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->compressed.data(), second->compressed.data());
}

}  // namespace
}  // namespace korvane::webui
