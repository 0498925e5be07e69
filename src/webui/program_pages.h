#pragma once
// The program's page bundle, compressed into the executable at build time from web/ (or from a
// small stand-in page while web/ holds nothing).

#include <span>

#include "webui/bundle_entry.h"

namespace korvane::webui {

std::span<const BundleEntry> program_page_bundle();

}  // namespace korvane::webui
