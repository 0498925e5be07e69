#pragma once
// The share preview: for one saved fight, the rebuilt evidence slice, the same compressed,
// and the upload envelope that describes the fight without names, written into
// "share-preview" in the data folder, with a report of what was written. Nothing else is
// written and nothing is sent.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "records/fight_record.h"
#include "share/share_reports.h"
#include "share/slice_envelope.h"

namespace korvane::share {

inline constexpr std::string_view kSharePreviewFolder = "share-preview";
inline constexpr std::string_view kParserVersion = "2.0.44";
// The label of the anchor digests' tag (nine ASCII characters, then a zero byte and the mob
// code). Part of every published anchor: never change it.
inline constexpr std::string_view kAnchorLabel = "KVANCHOR1";

// SHA-256 of the character id's 8 bytes, little-endian, as 64 lower-case hex digits.
std::string account_ref(std::uint64_t character_id);

// Participants by damage (stable), the anchors of the fight's damage values, the digest of
// the slice.
share::SliceEnvelope build_slice_envelope(const records::FightRecord& record,
                                          std::span<const std::uint8_t> slice_bytes);

using SharePreviewResult = std::variant<share::SharePreviewReport, std::string>;

// Rebuilds from logs and writes "{id}.kvrx", "{id}.kvrx.gz" and "{id}.upload.json" into
// out_dir (created when missing). The error is the rebuild's, the compressor's or the
// system's text.
SharePreviewResult build_share_preview(const records::FightRecord& record,
                                       const std::vector<std::filesystem::path>& logs,
                                       const std::filesystem::path& out_dir);

// The preview from the data folder's packet logs into its "share-preview" folder.
SharePreviewResult share_preview_task(const records::FightRecord& record,
                                      const std::filesystem::path& data_folder);

}  // namespace korvane::share
