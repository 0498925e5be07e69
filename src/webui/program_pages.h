#pragma once
// The program's page bundle, compressed into the executable at build time from web/ (from the
// placeholder page when web/ is empty).

#include <span>

#include "webui/bundle_entry.h"

namespace korvane::webui {

std::span<const BundleEntry> program_page_bundle();

}  // namespace korvane::webui
