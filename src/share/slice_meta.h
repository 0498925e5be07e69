#pragma once
// A fight's share state, kept beside its evidence slice.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "json/json_result.h"

namespace korvane::json {
struct JsonRecordSpec;
}

namespace korvane::share {

struct SliceMeta {
  std::optional<std::int32_t> uploader_actor_id;
  std::optional<std::string> url;
  std::optional<std::string> visibility;
  std::uint32_t auto_attempts = 0;
  std::int64_t retry_at_ms = 0;
  bool gave_up = false;

  friend bool operator==(const SliceMeta&, const SliceMeta&) = default;
};

// The field a key of a share-state object stands for; any other key is ignored.
enum class SliceMetaField : std::uint8_t {
  UploaderActorId = 0,
  Url = 1,
  Visibility = 2,
  AutoAttempts = 3,
  RetryAtMs = 4,
  GaveUp = 5,
  Ignored,
};
SliceMetaField slice_meta_field(std::string_view key);

const json::JsonRecordSpec& json_record_spec(std::type_identity<SliceMeta>);

std::string to_compact_json(const SliceMeta& meta);
// Every key may be missing; an array lists up to six values in field order.
json::JsonResult<SliceMeta> slice_meta_from_text(std::string_view text);

}  // namespace korvane::share
