#pragma once
// The shell's test bundle, compressed at build time from tests/data/shell_page like the
// program's own bundle.

#include <span>

#include "webui/bundle_entry.h"

namespace korvane::webui {

std::span<const BundleEntry> test_page_bundle();

}  // namespace korvane::webui
