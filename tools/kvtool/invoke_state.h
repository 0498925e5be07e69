#pragma once
// The application state of `kvtool invoke`, built as set-up builds it but headless: no
// capture thread, no network, no real windows.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/app_state.h"

namespace korvane::kvtool {

// Settings from data_dir/settings.json, the history in data_dir/history, the name tables
// of the resource folder in `language` (else the setting "dpsMeter.language", else "en").
std::shared_ptr<app::AppState> build_headless_state(
    const std::filesystem::path& data_dir, const std::optional<std::filesystem::path>& resources,
    const std::optional<std::string>& language);

}  // namespace korvane::kvtool
